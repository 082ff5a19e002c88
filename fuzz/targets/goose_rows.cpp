// Goose's row readers over a session row and two message rows whose column values are the fields
// of the input (texts, or integers where a field reads as one): messages from rows, messages
// embedded as JSON in the session row, dates and roles.
#include <charconv>

#include "FuzzSupport.h"
#include "SourceAdapters/Goose/GooseRowReaders.h"

namespace {

tolva::SQLiteValue value(std::string_view field) {
    long long number = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    if (!field.empty() && error == std::errc() && end == field.data() + field.size())
        return tolva::SQLiteValue::integer(number);
    return tolva::SQLiteValue::text(std::string(field));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolva;
    const auto field = fuzzing::fields(fuzzing::textOf(data, size), 7);
    SQLiteRow session;
    session.columns = {{"id", value("s1")},
                       {"name", value(field[0])},
                       {"conversation", value(field[1])},
                       {"updated_at", value(field[2])}};
    std::vector<SQLiteRow> rows(2);
    rows[0].columns = {
        {"role", value(field[3])}, {"content", value(field[4])}, {"created_at", value(field[2])}};
    rows[1].columns = {
        {"role", value(field[5])}, {"content_json", value(field[6])}, {"timestamp", value(field[6])}};
    std::size_t seen = GooseRowReaders::buildMessages(rows, "goose:s1", 1700000000).size();
    seen += GooseRowReaders::buildEmbeddedMessages(session, "goose:s1", 1700000000).size();
    seen += GooseRowReaders::string(session, {"name", "id"}).value_or("").size();
    seen += GooseRowReaders::date(session, {"updated_at"}, 0) > 0;
    seen += GooseRowReaders::jsonObject(rows[1]).size();
    return seen == static_cast<std::size_t>(-1);
}
