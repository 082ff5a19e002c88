#pragma once
// The front matter of a SKILL.md file and its reader: a small subset of YAML of our own, read
// leniently. Everything here is a pure function of the bytes it is given (any bytes, valid UTF-8 or
// not): it never fails, never touches a file and keeps no state.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolva {

// Every field is absent when the file does not give it; a value with all absent is "empty".
struct SkillFrontmatter {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> version;
    std::optional<std::string> type;
    std::optional<std::vector<std::string>> allowedTools;
    std::optional<std::int64_t> preambleTier;
    std::optional<std::string> author;
    std::optional<std::string> homepage;
    std::optional<std::string> repository;
    std::optional<std::string> argumentHint;
    std::optional<bool> userInvocable;

    bool operator==(const SkillFrontmatter&) const = default;
};

struct ParsedSkillText {
    SkillFrontmatter frontmatter;
    std::string body;
};

// Splits a whole SKILL.md text. The front matter is the lines between a first line "---" and the
// next line "---" (each compared after removing spaces and tabs, so a CR LF file has none); the
// body is what follows, joined with line feeds and trimmed. Without a front-matter block the front
// matter is empty and the body is the text unchanged.
ParsedSkillText parseFrontmatter(std::string_view text);

// The eleven keys read from front-matter lines ("name", "description", "version", "type",
// "allowed-tools", "preamble-tier", "author", "homepage", "repository", "argument-hint",
// "user-invocable"; case-sensitive). Scalars lose one pair of double quotes, then one pair of single
// quotes; "|" and ">" fold their indented lines into one line joined by spaces; an empty value
// opens a dash list. No escapes, comments, inline lists or nesting.
SkillFrontmatter parseYAMLFrontmatter(const std::vector<std::string_view>& lines);

// "true", "yes", "1" → true; "false", "no", "0" → false (trimmed, any case); otherwise absent.
std::optional<bool> parseBool(std::optional<std::string_view> text);

}  // namespace tolva
