#pragma once
// The library's zstd dictionary for messages' raw JSON. A message's JSON is a few kilobytes that
// share most of their keys and shapes with every other message's, which a frame of its own cannot
// draw on. The dictionary is trained once, from the first raw JSON a library compresses, kept in
// the library's table "compression_dictionaries", and used for every row compressed after it; rows
// compressed before it stay frames of their own. Its id is derived from its content and written in
// every frame made with it, so a frame finds its dictionary in whichever library holds it.
// Internal to Persistence.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SQLiteConnection.h"
#include "Platform/WorkerPool.h"

struct ZSTD_DDict_s;

namespace tolva {

class CompressionDictionary {
public:
    // The raw JSON gathered before training; a dictionary of at most kCapacity bytes.
    static constexpr std::size_t kTrainingBytes = 4u << 20;
    static constexpr std::size_t kCapacity = 110u << 10;

    // Reads the dictionary `writer`'s library holds, if any; else the first kTrainingBytes of raw
    // JSON compressed train one.
    explicit CompressionDictionary(SQLiteConnection& writer);
    ~CompressionDictionary();
    CompressionDictionary(const CompressionDictionary&) = delete;
    CompressionDictionary& operator=(const CompressionDictionary&) = delete;

    // The stored form of `text` (as StoredText::compressed), made with the dictionary once there is
    // one. Any thread. The text that completes the training set has the dictionary trained on the
    // worker pool, not on its own thread: the rows of a first import wait for none of it, and those
    // compressed meanwhile are frames of their own.
    std::optional<std::string> compressed(std::string_view text);

    // Writes the dictionary into the library unless it is there. Called on the writer thread inside
    // every write transaction that may hold rows compressed with it, so that no committed row names
    // a dictionary the library lacks (a transaction that rolls back takes the dictionary with it,
    // and the next one writes it again).
    void store(SQLiteConnection& writer);

    // The dictionary `id` for reading frames, from `connection`'s library, cached for the process;
    // null when the library holds no valid dictionary of that id.
    static std::shared_ptr<const ZSTD_DDict_s> forReading(SQLiteConnection& connection, std::uint32_t id);

private:
    struct Trained;

    void train(const std::string& samples, const std::vector<std::size_t>& sizes);
    std::shared_ptr<const Trained> current() const;

    mutable std::mutex mutex_;
    std::shared_ptr<const Trained> trained_;
    bool sampling_ = true;
    std::string samples_;
    std::vector<std::size_t> sampleSizes_;
    // Made with the training's one task, so that a library that never trains starts no pool; waits
    // for the training before the dictionary goes.
    std::optional<TaskGroup> training_;
};

}  // namespace tolva
