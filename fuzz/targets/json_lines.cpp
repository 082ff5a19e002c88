// The JSON-lines reader: line splitting with a small line cap, objects per line (also between the
// Unicode line ends), and the in-memory form.
#include "FuzzSupport.h"
#include "SourceAdapters/Support/JSONLineReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const std::string_view text = fuzzing::textOf(data, size);
    std::size_t seen = 0;
    JSONLineReader::forEachTextLine(
        text,
        [&](std::string_view line) {
            return JSONLineReader::forEachJSONObjectInLine(line, [&](Json& object, std::string_view) {
                seen += object.size();
                return true;
            });
        },
        /*maximumLineBytes=*/256);
    seen += JSONLineReader::parseJSONLines(text).size();
    return seen == static_cast<std::size_t>(-1);
}
