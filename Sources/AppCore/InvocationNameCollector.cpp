#include "AppCore/InvocationNameCollector.h"

#include <algorithm>
#include <array>

#include "Platform/Regex.h"
#include "Platform/UnicodeText.h"

namespace tolva::InvocationNameCollector {
namespace {

using FactExtraction::EmbeddedDocuments;
using FactExtraction::ParsedConversation;

constexpr std::array<std::string_view, 6> kArgumentKeys = {"arguments", "input", "file_path",
                                                           "path",      "cmd",   "command"};
constexpr std::string_view kSkillPrefixRemoved = "gstack-";

// Each pattern is compiled once and shared; a cheap test of a fragment that every match must hold
// keeps most texts away from the engine.
const Regex& commandPathPattern() {
    static const Regex pattern(R"re(/commands/([^/\s"'`]+)\.md)re");
    return pattern;
}
// The name is matched whole (an atomic group): a name followed by "/" is a folder of a path, and
// giving up characters until the look-ahead passes would turn "/usr/bin" into "us".
const Regex& slashCommandPattern() {
    static const Regex pattern(
        R"re((?:^|[\s(\[{`])/(?>(?:[A-Za-z0-9._-]+:)?([A-Za-z][A-Za-z0-9._-]*))(?!/))re");
    return pattern;
}
const Regex& skillPathPattern() {
    static const Regex pattern(R"re(/skills/([^/\s"'`]+)/SKILL\.md)re");
    return pattern;
}
const Regex& dollarSkillPattern() {
    static const Regex pattern(R"re((?<![\w/])\$([A-Za-z][A-Za-z0-9:_-]+))re");
    return pattern;
}
const Regex& skillPhrasePattern() {
    static const Regex pattern(
        R"re((?i)\b(?:use|using|load|loading|invoke|invoking|run|running)\s+(?:the\s+)?([A-Za-z][A-Za-z0-9:_-]+)\s+skill\b)re");
    return pattern;
}

bool contains(std::string_view text, std::string_view fragment) {
    return text.find(fragment) != std::string_view::npos;
}

// Could the case-insensitive phrase pattern match? Outside ASCII, case folding may turn other
// letters into "s" or "k", so only ASCII text without "skill" in any case is ruled out.
bool mayHoldSkillPhrase(std::string_view text) {
    constexpr std::string_view word = "skill";
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
        std::size_t matched = 0;
        while (matched < word.size() && i + matched < text.size() &&
               lower(text[i + matched]) == word[matched]) {
            ++matched;
        }
        if (matched == word.size()) return true;
    }
    return false;
}

// First-group captures of every match, in match order.
std::vector<std::string> regexMatches(const Regex& pattern, std::string_view text) {
    std::vector<std::string> captures;
    for (const Regex::Match& match : pattern.allMatches(text)) {
        if (match.groups.size() > 1 && match.groups[1]) captures.push_back(*match.groups[1]);
    }
    return captures;
}

// What follows the first ":", or the whole name without one.
std::string_view afterNamespace(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string normalizeCommandName(std::string_view capture) {
    const std::string trimmed = text::trimmed(capture);
    std::string_view name = FactExtraction::trimQuotes(trimmed);
    if (name.starts_with('/')) name.remove_prefix(1);
    return std::string(afterNamespace(name));
}

std::string normalizeSkillName(std::string_view capture) {
    const std::string trimmed = text::trimmed(capture);
    std::string_view name = trimmed;
    if (name.starts_with('$') || name.starts_with('/')) name.remove_prefix(1);
    name = afterNamespace(name);
    if (name.starts_with(kSkillPrefixRemoved)) name.remove_prefix(kSkillPrefixRemoved.size());
    return std::string(name);
}

// "using that skill" names no skill: a determiner or pronoun where the name stands gives nothing.
bool namesASkill(std::string_view capture) {
    static constexpr std::array<std::string_view, 18> notNames = {
        "the", "a",     "an",  "this", "that",  "these", "those", "my",   "your",
        "our", "their", "any", "each", "every", "some",  "which", "same", "new"};
    const std::string word = text::lowercased(text::trimmed(capture));
    return std::find(notNames.begin(), notNames.end(), word) == notNames.end();
}

bool isLikelySkillToken(std::string_view capture) {
    const std::string token = text::trimmed(capture);
    if (token.empty()) return false;
    return !(token == text::uppercased(token) && contains(token, "_"));
}

// Adds the normalised first-group captures that `accept` (when given) lets through.
void addCaptures(const Regex& pattern, std::string_view text, std::set<std::string>& names,
                 std::string (*normalize)(std::string_view), bool (*accept)(std::string_view) = nullptr) {
    for (const std::string& capture : regexMatches(pattern, text)) {
        if (!accept || accept(capture)) names.insert(normalize(capture));
    }
}

void addSkillPathNames(std::string_view text, std::set<std::string>& names) {
    if (contains(text, "/skills/")) {
        addCaptures(skillPathPattern(), text, names, normalizeSkillName);
    }
}

bool isInvocationInside(const Json& object, bool insideInvocation) {
    return insideInvocation || isInvocation(object);
}

// The walk of the blob lines and message JSON: inside a tool invocation only the argument values
// are looked at, and their strings are matched against the patterns. Commands and skills share
// the walk; the skills see no document held in a string outside an invocation, nor anything
// below one.
class InvocationWalk {
public:
    InvocationWalk(EmbeddedDocuments& embedded, std::set<std::string>& commands,
                   std::set<std::string>& skills)
        : embedded_(embedded), commands_(commands), skills_(skills) {}

    void walk(const Json& value, bool inside, bool skillsSee, int depth) {
        if (value.is_string()) {
            walkString(value.get_ref<const std::string&>(), inside, skillsSee, depth);
        } else if (value.is_array()) {
            for (const Json& element : value) walk(element, inside, skillsSee, depth + 1);
        } else if (value.is_object() && isInvocationInside(value, inside)) {
            for (std::string_view key : kArgumentKeys) {
                if (const Json* argument = jsonMember(value, key))
                    walk(*argument, true, skillsSee, depth + 1);
            }
        } else if (value.is_object()) {
            for (const Json& child : value) walk(child, false, skillsSee, depth + 1);
        }
    }

private:
    void walkString(const std::string& text, bool inside, bool skillsSee, int depth) {
        if (inside) {
            commands_.merge(extractCommandNames(text));
            if (skillsSee) addSkillPathNames(text, skills_);
        }
        if (const Json* document = embedded_.find(text, depth)) {
            walk(*document, inside, skillsSee && inside, depth);
        }
    }

    EmbeddedDocuments& embedded_;
    std::set<std::string>& commands_;
    std::set<std::string>& skills_;
};

}  // namespace

bool isInvocation(const Json& object) {
    if (const std::string* type = FactExtraction::stringMember(object, "type")) {
        const std::string lower = FactExtraction::lowercased(*type);
        if (lower == "tool_use" || lower == "function_call") return true;
    }
    return object.contains("name") && (object.contains("arguments") || object.contains("input"));
}

void InvocationCollector::collect(const Json& value, EmbeddedDocuments& embedded, int depth) {
    InvocationWalk(embedded, commands_, skills_).walk(value, false, true, depth);
}

void InvocationCollector::absorb(InvocationCollector&& other) {
    commands_.merge(other.commands_);
    skills_.merge(other.skills_);
}

void InvocationCollector::addMessages(const std::vector<const MessageRecord*>& messages) {
    for (const MessageRecord* message : messages) {
        if (message->role != ConversationRole::user && message->role != ConversationRole::assistant) continue;
        commands_.merge(extractCommandNames(message->text));
        skills_.merge(extractSkillNames(message->text));
    }
}

InvocationNames InvocationCollector::finish() && {
    return {FactExtraction::sortedNames(commands_), FactExtraction::sortedNames(skills_)};
}

InvocationNames InvocationCollector::finish(const std::vector<const MessageRecord*>& messages) && {
    addMessages(messages);
    return std::move(*this).finish();
}

InvocationNames extractCommandsAndSkills(const ParsedConversation& parsed) {
    InvocationCollector collector;
    EmbeddedDocuments& embedded = parsed.embedded();
    for (const auto& blob : parsed.blobs()) {
        for (const Json& line : blob.lines) collector.collect(line, embedded);
    }
    std::vector<const MessageRecord*> messages;
    for (const auto& message : parsed.messages()) {
        if (message.raw) collector.collect(*message.raw, embedded);
        if (message.metadata) collector.collect(*message.metadata, embedded);
        messages.push_back(message.record);
    }
    return std::move(collector).finish(messages);
}

std::set<std::string> extractCommandNames(std::string_view text) {
    std::set<std::string> names;
    if (contains(text, "/commands/")) addCaptures(commandPathPattern(), text, names, normalizeCommandName);
    if (contains(text, "/")) addCaptures(slashCommandPattern(), text, names, normalizeCommandName);
    return names;
}

std::set<std::string> extractSkillNamesFromInvocationString(std::string_view text) {
    std::set<std::string> names;
    addSkillPathNames(text, names);
    return names;
}

std::set<std::string> extractSkillNames(std::string_view text) {
    std::set<std::string> names;
    addSkillPathNames(text, names);
    if (contains(text, "$")) {
        addCaptures(dollarSkillPattern(), text, names, normalizeSkillName, isLikelySkillToken);
    }
    if (mayHoldSkillPhrase(text)) {
        addCaptures(skillPhrasePattern(), text, names, normalizeSkillName, namesASkill);
    }
    return names;
}

}  // namespace tolva::InvocationNameCollector
