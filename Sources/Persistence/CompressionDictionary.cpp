#include "Persistence/Internal/CompressionDictionary.h"

#include <zdict.h>
#include <zstd.h>

#include <map>
#include <utility>

#include "Persistence/Internal/StoredText.h"

namespace tolva {
namespace {

// Dictionary frames are made a level above plain ones: with the dictionary, level 3 compresses
// raw JSON about as fast as level 1 does without, and markedly smaller.
constexpr int kLevel = 3;
// A message's JSON beyond this adds little to training that its start does not.
constexpr std::size_t kLongestSample = 64u << 10;

// A dictionary starts with its magic number and its id, both little-endian.
constexpr std::size_t kIDOffset = 4;
constexpr std::size_t kHeaderBytes = 8;

// An id from the whole content (the id field counted as zero), in the range zstd leaves to
// dictionaries of one's own: [32768, 2^31).
std::uint32_t contentID(std::string_view dictionary) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (std::size_t i = 0; i < dictionary.size(); ++i) {
        const bool inID = i >= kIDOffset && i < kHeaderBytes;
        hash = (hash ^ (inID ? 0u : static_cast<unsigned char>(dictionary[i]))) * 1099511628211ull;
    }
    return static_cast<std::uint32_t>(32768 + hash % ((1ull << 31) - 32768));
}

void setID(std::string& dictionary, std::uint32_t id) {
    for (std::size_t i = 0; i < 4; ++i) dictionary[kIDOffset + i] = static_cast<char>((id >> (8 * i)) & 0xff);
}

// A stored dictionary is used only when it is one zstd reads and its id is its content's.
bool isValid(std::string_view dictionary, std::uint32_t id) {
    return dictionary.size() > kHeaderBytes && ZDICT_getDictID(dictionary.data(), dictionary.size()) == id &&
           contentID(dictionary) == id;
}

const std::string kSelectFirst = "SELECT id, content FROM compression_dictionaries ORDER BY id LIMIT 1";
const std::string kSelectByID = "SELECT content FROM compression_dictionaries WHERE id = ?";
const std::string kInsert = "INSERT OR IGNORE INTO compression_dictionaries (id, content) VALUES (?, ?)";

using ReadingDictionary = std::shared_ptr<const ZSTD_DDict>;

// Per id, the libraries (by path) it was read from. An id names one content, so in practice one
// entry each; keeping the path means a hash collision between two libraries' dictionaries can
// never give one library's frames the other's dictionary.
struct ReadingCache {
    std::mutex mutex;
    std::map<std::uint32_t, std::vector<std::pair<std::string, ReadingDictionary>>> entries;
};
ReadingCache& readingCache() {
    static ReadingCache cache;
    return cache;
}

}  // namespace

struct CompressionDictionary::Trained {
    Trained(std::string bytes, std::uint32_t dictionaryID) : content(std::move(bytes)), id(dictionaryID) {}

    // Made on first use: a library opened only to read never needs it. Null when zstd could not
    // make it.
    const ZSTD_CDict* compressing() const {
        std::call_once(made,
                       [&] { dictionary.reset(ZSTD_createCDict(content.data(), content.size(), kLevel)); });
        return dictionary.get();
    }

    std::string content;
    std::uint32_t id;

private:
    mutable std::once_flag made;
    mutable std::unique_ptr<ZSTD_CDict, decltype(&ZSTD_freeCDict)> dictionary{nullptr, &ZSTD_freeCDict};
};

CompressionDictionary::CompressionDictionary(SQLiteConnection& writer) {
    auto statement = writer.prepareCached(kSelectFirst);
    if (!statement.step()) return;
    const auto id = static_cast<std::uint32_t>(statement.integer(0));
    std::string content = statement.string(1);
    // A damaged stored dictionary is not used; a new one is trained beside it.
    if (!isValid(content, id)) return;
    trained_ = std::make_shared<const Trained>(std::move(content), id);
    sampling_ = false;
}

CompressionDictionary::~CompressionDictionary() = default;

std::shared_ptr<const CompressionDictionary::Trained> CompressionDictionary::current() const {
    std::lock_guard lock(mutex_);
    return trained_;
}

std::optional<std::string> CompressionDictionary::compressed(std::string_view text) {
    if (text.size() < StoredText::kCompressedFrom) return std::nullopt;
    if (const auto trained = current()) {
        if (const ZSTD_CDict* dictionary = trained->compressing())
            return StoredText::compressed(text, *dictionary);
        return StoredText::compressed(text);
    }

    std::string samples;
    std::vector<std::size_t> sizes;
    {
        std::lock_guard lock(mutex_);
        if (sampling_) {
            const std::string_view sample = text.substr(0, kLongestSample);
            samples_.append(sample);
            sampleSizes_.push_back(sample.size());
            if (samples_.size() >= kTrainingBytes) {
                sampling_ = false;
                samples.swap(samples_);
                sizes.swap(sampleSizes_);
            }
        }
    }
    // Training takes a fraction of a second; every thread goes on compressing meanwhile.
    if (!sizes.empty()) {
        training_.emplace();
        training_->run(
            [this, samples = std::move(samples), sizes = std::move(sizes)] { train(samples, sizes); });
    }
    return StoredText::compressed(text);
}

void CompressionDictionary::train(const std::string& samples, const std::vector<std::size_t>& sizes) {
    std::string content(kCapacity, '\0');
    const std::size_t size = ZDICT_trainFromBuffer(content.data(), content.size(), samples.data(),
                                                   sizes.data(), static_cast<unsigned>(sizes.size()));
    // Too few or too uniform texts to learn from: the rows stay frames of their own.
    if (ZDICT_isError(size) || size <= kHeaderBytes) return;
    content.resize(size);
    const std::uint32_t id = contentID(content);
    setID(content, id);
    auto trained = std::make_shared<const Trained>(std::move(content), id);
    std::lock_guard lock(mutex_);
    trained_ = std::move(trained);
}

void CompressionDictionary::store(SQLiteConnection& writer) {
    const auto trained = current();
    if (!trained) return;
    writer.prepareCached(kInsert)
        .bind(1, static_cast<std::int64_t>(trained->id))
        .bind(2, SQLiteValue::blob(trained->content))
        .execute();
}

std::shared_ptr<const ZSTD_DDict_s> CompressionDictionary::forReading(SQLiteConnection& connection,
                                                                      std::uint32_t id) {
    ReadingCache& cache = readingCache();
    {
        std::lock_guard lock(cache.mutex);
        for (const auto& [path, dictionary] : cache.entries[id]) {
            if (path == connection.path()) return dictionary;
        }
    }
    auto statement = connection.prepareCached(kSelectByID);
    statement.bind(1, static_cast<std::int64_t>(id));
    if (!statement.step()) return nullptr;
    const std::string_view content = statement.text(0);
    if (!isValid(content, id)) return nullptr;
    ReadingDictionary dictionary(ZSTD_createDDict(content.data(), content.size()), &ZSTD_freeDDict);
    if (!dictionary) return nullptr;
    std::lock_guard lock(cache.mutex);
    cache.entries[id].emplace_back(connection.path(), dictionary);
    return dictionary;
}

}  // namespace tolva
