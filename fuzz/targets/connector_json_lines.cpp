// The lines a coding tool prints while a hand-off runs: each read as a JSON object, its text and the
// conversation id it carries.
#include "FuzzSupport.h"
#include "WriterConnectors/ConnectorSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    std::size_t seen = 0;
    std::string_view rest = fuzzing::textOf(data, size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string line(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (const auto object = ConnectorSupport::parseJSONLine(line)) {
            seen += ConnectorSupport::extractText(*object).size();
            seen += ConnectorSupport::threadHint(*object).value_or("").size();
        }
    }
    return seen == static_cast<std::size_t>(-1);
}
