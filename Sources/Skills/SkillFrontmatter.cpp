/*
 * Splits a SKILL.md text at its front-matter block and reads that block one line at a time.
 * parseFrontmatter finds the lines between the two delimiter lines and hands them to
 * parseYAMLFrontmatter. That function feeds each line to YAMLSubsetReader::read, calls finish,
 * then turns the reader's scalar and list tables into fields. The reader carries an open dash list
 * or folded block from one line to the next; a line that does not continue it closes it and is
 * then read as a key line.
 */
#include "Skills/SkillFrontmatter.h"

#include <charconv>
#include <map>

#include "Platform/UnicodeCharacters.h"
#include "Platform/UnicodeText.h"

namespace tolva {
namespace {

// Only spaces and tabs are removed, so a carriage return stays in the result; a text made only of
// spaces and tabs gives an empty view.
std::string_view trimmedSpacesAndTabs(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Text with n line feeds gives n + 1 views, so "" gives one empty line and a trailing line feed
// adds an empty last line; on the last piece end is npos and substr takes the rest.
std::vector<std::string_view> splitAtLineFeeds(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

bool isDelimiter(std::string_view line) { return trimmedSpacesAndTabs(line) == "---"; }

std::string_view withoutEnclosing(std::string_view value, char quote) {
    if (value.size() >= 2 && value.front() == quote && value.back() == quote)
        return value.substr(1, value.size() - 2);
    return value;
}

bool startsWithWhiteSpace(std::string_view line) {
    std::size_t next = 0;
    return !line.empty() && text::isWhitespaceOrNewline(text::nextCodePoint(line, next));
}

// The tables a pass over the lines fills, and the two states that are never both set.
class YAMLSubsetReader {
public:
    // An open list gets the line first and closes when the line is not an item. An open block gets
    // it next and, when the line does not continue it, is stored before the same line is read as a
    // key line. So "description: >", "  one", "  two", "name: x" gives description "one two" and
    // name "x".
    void read(std::string_view line) {
        if (listKey_ && appendListItem(line)) return;
        listKey_.reset();
        if (blockKey_) {
            if (appendBlockLine(line)) return;
            storeBlock();
        }
        readKeyLine(line);
    }

    // Needed for a block that runs to the last line; an open block with no lines is dropped here,
    // and its key stays absent.
    void finish() {
        if (blockKey_ && !blockLines_.empty()) storeBlock();
        blockKey_.reset();
    }

    const std::string* scalar(const std::string& key) const {
        const auto it = scalars_.find(key);
        return it == scalars_.end() ? nullptr : &it->second;
    }
    const std::vector<std::string>* list(const std::string& key) const {
        const auto it = lists_.find(key);
        return it == lists_.end() ? nullptr : &it->second;
    }

private:
    // The line need not be indented, but the dash must be followed by a space: "-" alone, "-x" or
    // an empty line ends the list. Items keep their quotes, and repeating the list key appends to
    // the same list.
    bool appendListItem(std::string_view line) {
        const std::string_view trimmed = trimmedSpacesAndTabs(line);
        if (!trimmed.starts_with("- ")) return false;
        lists_[*listKey_].emplace_back(trimmedSpacesAndTabs(trimmed.substr(2)));
        return true;
    }

    // An indented, non-empty continuation that is not a key line (a web address may hold ":").
    bool appendBlockLine(std::string_view line) {
        const std::string_view trimmed = trimmedSpacesAndTabs(line);
        if (!startsWithWhiteSpace(line) || trimmed.empty()) return false;
        // The whole trimmed line must start with "http". A line that mentions an address after
        // other words also holds ":", so it ends the block and is then read as a key line.
        if (trimmed.find(':') != std::string_view::npos && !trimmed.starts_with("http")) return false;
        blockLines_.emplace_back(trimmed);
        return true;
    }

    // Both "|" and ">" join their lines with single spaces; a later block or scalar of the same
    // key replaces the value.
    void storeBlock() {
        std::string joined;
        for (std::size_t i = 0; i < blockLines_.size(); ++i) {
            if (i > 0) joined += ' ';
            joined += blockLines_[i];
        }
        scalars_[*blockKey_] = std::move(joined);
        blockKey_.reset();
        blockLines_.clear();
    }

    // The key is the trimmed text before the first colon and the value is everything after it, so
    // "homepage: a:b" keeps "a:b". Indentation is ignored, which is why nesting is not read. A
    // line with no colon or an empty key closes any open list or block and is dropped.
    void readKeyLine(std::string_view line) {
        const std::size_t colon = line.find(':');
        const std::string_view key = colon == std::string_view::npos
                                         ? std::string_view()
                                         : trimmedSpacesAndTabs(line.substr(0, colon));
        if (key.empty()) {
            listKey_.reset();
            blockKey_.reset();
            return;
        }
        const std::string_view value = trimmedSpacesAndTabs(line.substr(colon + 1));
        if (value == "|" || value == ">") {
            blockKey_ = std::string(key);
            blockLines_.clear();
            listKey_.reset();
        } else if (value.empty()) {
            listKey_ = std::string(key);
            blockKey_.reset();
        } else {
            // Double quotes are removed first: "'x'" gives x, but '"x"' gives "x".
            scalars_[std::string(key)] = std::string(withoutEnclosing(withoutEnclosing(value, '"'), '\''));
            listKey_.reset();
            blockKey_.reset();
        }
    }

    std::map<std::string, std::string> scalars_;
    std::map<std::string, std::vector<std::string>> lists_;
    std::optional<std::string> listKey_;
    std::optional<std::string> blockKey_;
    std::vector<std::string> blockLines_;
};

std::optional<std::string> scalarField(const YAMLSubsetReader& reader, const char* key) {
    const std::string* value = reader.scalar(key);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

// A view into the reader's map, valid only while the reader lives; parseYAMLFrontmatter converts
// it before the reader goes away.
std::optional<std::string_view> scalarView(const YAMLSubsetReader& reader, const char* key) {
    const std::string* value = reader.scalar(key);
    return value ? std::optional<std::string_view>(*value) : std::nullopt;
}

// A non-empty dash list wins; otherwise the scalar is split at commas and each piece trimmed, so
// "Read, Bash" gives {"Read", "Bash"}. Pieces are checked for emptiness before trimming, so ",,"
// is skipped but a piece of only spaces becomes an empty string. A list key with no items stores
// no scalar, so the result is absent.
std::optional<std::vector<std::string>> allowedTools(const YAMLSubsetReader& reader) {
    const std::vector<std::string>* items = reader.list("allowed-tools");
    if (items && !items->empty()) return *items;
    const std::string* scalar = reader.scalar("allowed-tools");
    if (!scalar) return std::nullopt;
    std::vector<std::string> tools;
    std::string_view rest = *scalar;
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        if (!piece.empty()) tools.emplace_back(trimmedSpacesAndTabs(piece));
        if (comma == std::string_view::npos) return tools;
        rest.remove_prefix(comma + 1);
    }
}

// An optional sign and decimal digits only, within the 64-bit range.
std::optional<std::int64_t> decimalInteger(std::optional<std::string_view> text) {
    // Scalars arrive already trimmed and unquoted, so '7' in quotes gives 7; "1e3" or "0x10" gives
    // absent.
    if (!text || text->empty()) return std::nullopt;
    std::string_view digits = *text;
    const bool negative = digits.front() == '-';
    if (negative || digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // Parsed with the sign so that the most negative value fits.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    std::int64_t value = 0;
    const auto [end, error] =
        std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // A value beyond the 64-bit range, such as 9223372036854775808, fails with result_out_of_range
    // and gives absent.
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<bool> parseBool(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    const std::string word = text::lowercased(text::trimmed(*text));
    if (word == "true" || word == "yes" || word == "1") return true;
    if (word == "false" || word == "no" || word == "0") return false;
    return std::nullopt;
}

SkillFrontmatter parseYAMLFrontmatter(const std::vector<std::string_view>& lines) {
    YAMLSubsetReader reader;
    for (std::string_view line : lines) reader.read(line);
    reader.finish();

    SkillFrontmatter frontmatter;
    frontmatter.name = scalarField(reader, "name");
    frontmatter.description = scalarField(reader, "description");
    frontmatter.version = scalarField(reader, "version");
    frontmatter.type = scalarField(reader, "type");
    frontmatter.allowedTools = allowedTools(reader);
    frontmatter.preambleTier = decimalInteger(scalarView(reader, "preamble-tier"));
    frontmatter.author = scalarField(reader, "author");
    frontmatter.homepage = scalarField(reader, "homepage");
    frontmatter.repository = scalarField(reader, "repository");
    frontmatter.argumentHint = scalarField(reader, "argument-hint");
    frontmatter.userInvocable = parseBool(scalarView(reader, "user-invocable"));
    return frontmatter;
}

ParsedSkillText parseFrontmatter(std::string_view text) {
    const ParsedSkillText unchanged{{}, std::string(text)};
    // This test is cheap, but the block must still open on the very first line, so text that
    // starts with a blank line and then "---" comes back unchanged.
    if (!text::trimmed(text).starts_with("---")) return unchanged;
    const std::vector<std::string_view> lines = splitAtLineFeeds(text);
    if (!isDelimiter(lines.front())) return unchanged;
    std::size_t closing = 1;
    while (closing < lines.size() && !isDelimiter(lines[closing])) ++closing;
    if (closing == lines.size()) return unchanged;

    ParsedSkillText parsed;
    parsed.frontmatter =
        parseYAMLFrontmatter({lines.begin() + 1, lines.begin() + static_cast<long>(closing)});
    // The body starts right after the closing line's line feed; the lines after it joined with line
    // feeds are exactly that rest of the text.
    const std::size_t bodyStart =
        static_cast<std::size_t>(lines[closing].data() - text.data()) + lines[closing].size();
    // When the closing line is the last one, bodyStart equals the text's size and the body is
    // empty; otherwise the + 1 skips the closing line's line feed. For example, "---\n---\nHi"
    // gives empty front matter and the body "Hi".
    parsed.body = text::trimmed(bodyStart < text.size() ? text.substr(bodyStart + 1) : std::string_view());
    return parsed;
}

}  // namespace tolva
