/*
 * Produces repeatable filler text for the store writers: words, sentences, prompts, titles,
 * Markdown-like prose, code and six kinds of tool output, all drawn from the word tables below
 * through the class's random source. The higher-level generators are built from appendWords,
 * appendSentence, identifier, relativePath and appendCodeLine. The size-driven ones loop until the
 * text reaches the requested byte count, so they usually end a little past it; truncated cuts text
 * back without splitting a UTF-8 character. kRareWord and kCommonWord are planted at fixed rates,
 * and manifestText passes both to the benchmark script.
 */
#include "SyntheticText.h"

namespace tolva::bench {
namespace {

// The array size N comes from the array's type, so the bound always matches the table.
template <std::size_t N>
std::string_view pick(SyntheticRandom& random, const std::string_view (&list)[N]) {
    return list[random.below(N)];
}

// Ordinary words, used for about 92.5% of the words appendWords writes.
constexpr std::string_view kWords[] = {
    "the",      "a",        "this",     "that",      "we",       "it",         "should",  "could",
    "will",     "can",      "now",      "then",      "also",     "because",    "when",    "before",
    "after",    "into",     "from",     "with",      "without",  "for",        "and",     "or",
    "but",      "not",      "only",     "still",     "each",     "every",      "first",   "next",
    "last",     "new",      "old",      "same",      "other",    "function",   "method",  "class",
    "module",   "file",     "folder",   "test",      "tests",    "build",      "error",   "warning",
    "value",    "result",   "request",  "response",  "server",   "client",     "cache",   "index",
    "query",    "table",    "column",   "row",       "record",   "field",      "type",    "string",
    "number",   "list",     "map",      "array",     "loop",     "branch",     "commit",  "merge",
    "change",   "patch",    "diff",     "config",    "setting",  "option",     "flag",    "path",
    "line",     "output",   "input",    "stream",    "buffer",   "thread",     "lock",    "queue",
    "event",    "handler",  "callback", "promise",   "state",    "model",      "view",    "component",
    "layout",   "style",    "schema",   "migration", "database", "connection", "timeout", "retry",
    "log",      "trace",    "metric",   "check",     "fix",      "update",     "remove",  "rename",
    "refactor", "move",     "split",    "add",       "return",   "call",       "read",    "write",
    "parse",    "format",   "render",   "load",      "save",     "run",        "start",   "stop",
    "handle",   "validate", "compare",  "sort",      "filter",   "group",      "count",   "measure",
    "compile",  "link",     "deploy",   "release",   "version",  "dependency", "package", "import",
    "export",   "token",    "session",  "user",      "account",  "permission", "failure", "crash",
    "bug",      "issue",    "edge",     "case",      "slow",     "fast",       "memory",  "disk",
    "network",  "API",      "CLI",      "JSON",      "SQL",      "HTTP",       "UTF-8"};

// Multi-byte UTF-8 words, so the text contains non-ASCII characters and emoji.
constexpr std::string_view kForeignWords[] = {"café",   "naïve",     "über", "résumé", "données", "Größe",
                                              "日本語", "обработка", "✓",    "→",      "ñandú",   "emoji 🚀"};

constexpr std::string_view kIdentifierParts[] = {
    "user",   "session", "cache",   "index",    "parse",  "load",   "store", "query",  "item",   "record",
    "config", "handler", "request", "response", "stream", "buffer", "token", "event",  "queue",  "worker",
    "path",   "file",    "node",    "tree",     "graph",  "entry",  "batch", "reader", "writer", "format",
    "render", "state",   "model",   "view",     "layout", "schema", "table", "row",    "field",  "value"};

constexpr std::string_view kFolders[] = {"src",  "lib",     "app",    "tests",     "internal", "pkg",
                                         "core", "server",  "client", "ui",        "utils",    "api",
                                         "db",   "scripts", "docs",   "components"};

constexpr std::string_view kExtensions[] = {".ts",  ".tsx", ".py",    ".go", ".rs",
                                            ".cpp", ".h",   ".swift", ".md", ".json"};

constexpr std::string_view kCommandStarts[] = {
    "npm test",   "npm run build", "git status",      "git diff --stat", "git log --oneline -20",
    "cargo test", "go test ./...", "pytest -q",       "make -j8",        "ls -la",
    "rg -n",      "cat",           "sed -n '1,200p'", "swift build"};

constexpr std::string_view kProjectNames[] = {
    "atlas",  "beacon",  "cinder",  "dynamo", "ember",    "fathom", "granite", "harbor",
    "iris",   "juniper", "kestrel", "lumen",  "meridian", "nimbus", "orchard", "pylon",
    "quartz", "raven",   "sable",   "tundra", "umbra",    "vertex", "willow",  "zenith"};

constexpr std::string_view kPromptStarts[] = {
    "Can you", "Please", "I need you to",   "Let's",           "Help me",         "Could you",
    "Now",     "Next,",  "Investigate why", "Write a plan to", "Quick question:", "OK, now"};

}  // namespace

void SyntheticText::appendWords(std::string& out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        // Out of 1000 rolls: 4 give a foreign word (0.4%), 66 a backquoted identifier (6.6%), 5
        // kCommonWord (0.5%), and the remaining 925 an ordinary word.
        std::uint64_t roll = random_.below(1000);
        if (roll < 4) {
            out += pick(random_, kForeignWords);
        } else if (roll < 70) {
            out += '`';
            out += identifier();
            out += '`';
        } else if (roll < 75) {
            out += kCommonWord;
        } else {
            out += pick(random_, kWords);
        }
    }
}

void SyntheticText::appendSentence(std::string& out) {
    std::size_t start = out.size();
    appendWords(out, static_cast<std::size_t>(random_.between(5, 18)));
    // The rare word is added to about one sentence in 4000.
    if (random_.below(4000) == 0) {
        out += ' ';
        out += kRareWord;
    }
    // Only a leading ASCII lower-case letter is capitalised. A sentence that starts with a
    // backquote or a foreign word is left as is.
    if (out.size() > start && out[start] >= 'a' && out[start] <= 'z')
        out[start] = static_cast<char>(out[start] - 32);
    out += random_.chance(0.1) ? "?" : ".";
}

std::string SyntheticText::identifier() {
    std::string name(pick(random_, kIdentifierParts));
    // Two parts are joined by a random capital letter; for example, "cache", "Q" and "load" give
    // cacheQload.
    name += static_cast<char>(name.empty() ? 'X' : 'A' + random_.below(26));
    name += pick(random_, kIdentifierParts);
    return name;
}

std::string SyntheticText::relativePath() {
    std::string path(pick(random_, kFolders));
    // The path has one or two folders, then an identifier and an extension, e.g.
    // src/core/userKparse.ts.
    if (random_.chance(0.5)) {
        path += '/';
        path += pick(random_, kFolders);
    }
    path += '/';
    path += identifier();
    path += pick(random_, kExtensions);
    return path;
}

std::string SyntheticText::shellCommand() {
    std::string command(pick(random_, kCommandStarts));
    // Only the rg, cat and sed starts get arguments; the others are used as drawn.
    if (command == "rg -n") {
        command += " '" + identifier() + "' " + std::string(pick(random_, kFolders));
    } else if (command == "cat" || command.starts_with("sed")) {
        command += ' ';
        command += relativePath();
    }
    return command;
}

std::string SyntheticText::projectName() {
    std::string name(pick(random_, kProjectNames));
    // Half of the names get a suffix, e.g. atlas-cache.
    if (random_.chance(0.5)) {
        name += '-';
        name += pick(random_, kIdentifierParts);
    }
    return name;
}

std::string SyntheticText::prompt() {
    std::string out(pick(random_, kPromptStarts));
    out += ' ';
    appendWords(out, static_cast<std::size_t>(random_.between(4, 16)));
    out += random_.chance(0.5) ? "?" : ".";
    // A prompt has 0 to 3 extra sentences after its opening line.
    auto extra = random_.below(4);
    for (std::uint64_t i = 0; i < extra; ++i) {
        out += ' ';
        appendSentence(out);
    }
    if (random_.chance(0.08)) {  // a pasted stack trace or file
        out += "\n\n```\n";
        // The pasted block is log-normal around 1500 bytes, kept within [200, 20000].
        out += toolOutput(static_cast<std::size_t>(random_.logNormal(1500, 1.0, 200, 20000)));
        out += "\n```";
    }
    return out;
}

std::string SyntheticText::title() {
    std::string out;
    appendWords(out, static_cast<std::size_t>(random_.between(3, 8)));
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
    return out;
}

std::string SyntheticText::prose(std::size_t bytes) {
    std::string out;
    // The extra reserve covers the last block, which usually runs past the requested size.
    out.reserve(bytes + 256);
    while (out.size() < bytes) {
        if (!out.empty()) out += "\n\n";
        // Block mix: 60% paragraphs of 1 to 5 sentences, 20% bullet lists of 2 to 6 items, 10%
        // headings, and 10% fenced code blocks of about 400 bytes (80 to 4000).
        std::uint64_t kind = random_.below(10);
        if (kind < 6) {
            auto sentences = random_.between(1, 5);
            for (std::int64_t i = 0; i < sentences; ++i) {
                if (i > 0) out += ' ';
                appendSentence(out);
            }
        } else if (kind < 8) {
            auto items = random_.between(2, 6);
            for (std::int64_t i = 0; i < items; ++i) {
                if (i > 0) out += '\n';
                out += "- ";
                appendSentence(out);
            }
        } else if (kind < 9) {
            out += "## ";
            out += title();
        } else {
            out += "```\n";
            out += code(static_cast<std::size_t>(random_.logNormal(400, 0.8, 80, 4000)));
            out += "\n```";
        }
    }
    return out;
}

std::string SyntheticText::reasoning(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 128);
    while (out.size() < bytes) {
        // About 30% of sentence gaps are paragraph breaks; the rest are spaces.
        if (!out.empty()) out += random_.chance(0.3) ? "\n\n" : " ";
        appendSentence(out);
    }
    return out;
}

void SyntheticText::appendCodeLine(std::string& out, int indent) {
    // Each indent level adds four spaces, and the eight line shapes below are drawn uniformly.
    out.append(static_cast<std::size_t>(indent) * 4, ' ');
    switch (random_.below(8)) {
        case 0:
            out += "if (" + identifier() + " == nullptr) {";
            break;
        case 1:
            out += "return " + identifier() + "(" + identifier() + ");";
            break;
        case 2:
            out += "const auto " + identifier() + " = " + identifier() + "." + identifier() + "();";
            break;
        case 3:
            out += "// ";
            appendWords(out, static_cast<std::size_t>(random_.between(3, 10)));
            break;
        case 4:
            out += "for (const auto& item : " + identifier() + ") {";
            break;
        case 5:
            out += identifier() + "->" + identifier() + "(\"" + identifier() + "\", " +
                   std::to_string(random_.below(1000)) + ");";
            break;
        case 6:
            out += "}";
            break;
        default:
            // This shape adds a tab after the indent spaces.
            out.append(1, '\t')
                .append(identifier())
                .append(" += ")
                .append(std::to_string(random_.below(64)))
                .append(";");
            break;
    }
}

std::string SyntheticText::code(std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 128);
    int indent = 0;
    while (out.size() < bytes) {
        if (!out.empty()) out += '\n';
        appendCodeLine(out, indent);
        // Depth follows the braces: a line ending in '{' adds a level, up to 4, and a line that is
        // just '}' removes one, down to 0.
        if (out.back() == '{' && indent < 4)
            ++indent;
        else if (out.back() == '}' && indent > 0)
            --indent;
    }
    return out;
}

std::string SyntheticText::buildLog(std::size_t bytes) {
    std::string out;
    int step = 0;
    while (out.size() < bytes) {
        ++step;
        out.append(1, '[').append(std::to_string(step)).append(1, '/');
        // The step is followed by a total of the step plus up to 399, e.g. [3/250]. The total is
        // drawn afresh on each line.
        out.append(std::to_string(step + static_cast<int>(random_.below(400)))).append("] ");
        out += random_.chance(0.9) ? "Compiling " : "warning: unused variable in ";
        out += relativePath();
        out += '\n';
    }
    return out;
}

std::string SyntheticText::testLog(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
        // About 3% of tests fail, and each failure gets an Expected/Actual pair of lines.
        bool failed = random_.chance(0.03);
        out += failed ? "FAIL " : "ok   ";
        out += identifier() + "Tests." + identifier();
        out += " (" + std::to_string(random_.below(900)) + " ms)\n";
        if (failed) {
            out += "    Expected: " + identifier() + "\n    Actual:   ";
            appendWords(out, 6);
            out += '\n';
        }
    }
    return out;
}

std::string SyntheticText::searchHits(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
        // Each hit is path:line: followed by a code line indented one level.
        out += relativePath() + ":" + std::to_string(random_.between(1, 2000)) + ":";
        appendCodeLine(out, 1);
        out += '\n';
    }
    return out;
}

std::string SyntheticText::listing(std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) {
        // About 20% of entries are directories.
        out += random_.chance(0.2) ? "drwxr-xr-x  " : "-rw-r--r--  ";
        out += std::to_string(random_.between(1, 9)) + " dev  staff  ";
        out += std::to_string(random_.between(64, 90000)) + " Mar " + std::to_string(random_.between(1, 28)) +
               " ";
        out += relativePath();
        out += '\n';
    }
    return out;
}

std::string SyntheticText::diff(std::size_t bytes) {
    // The header names two independently drawn paths. Every hunk has 8 lines: about 70% context,
    // 15% added and 15% removed.
    std::string out = "diff --git a/" + relativePath() + " b/" + relativePath() + "\n";
    while (out.size() < bytes) {
        out += "@@ -" + std::to_string(random_.between(1, 900)) + ",7 +" +
               std::to_string(random_.between(1, 900)) + ",9 @@\n";
        for (int i = 0; i < 8; ++i) {
            out += random_.chance(0.3) ? (random_.chance(0.5) ? "+" : "-") : " ";
            appendCodeLine(out, 1);
            out += '\n';
        }
    }
    return out;
}

std::string SyntheticText::toolOutput(std::size_t bytes) {
    // The six kinds of output are equally likely; draws 5 to 7 are not possible, so the default
    // branch is the numbered file.
    switch (random_.below(6)) {
        case 0:
            return buildLog(bytes);
        case 1:
            return testLog(bytes);
        case 2:
            return searchHits(bytes);
        case 3:
            return listing(bytes);
        case 4:
            return diff(bytes);
        default:
            return numberedFile(bytes);
    }
}

std::string SyntheticText::numberedFile(std::size_t bytes) { return numbered(code(bytes)); }

// Each line gets its number right-aligned in six columns and an arrow. The <= test also emits a
// final empty line after a trailing newline, so "a\n" yields two numbered lines and an empty body
// yields one.
std::string SyntheticText::numbered(std::string_view body) {
    std::string out;
    // The extra quarter of capacity leaves room for the labels.
    out.reserve(body.size() + body.size() / 4);
    int number = 1;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('\n', start);
        if (end == std::string_view::npos) end = body.size();
        std::string label = std::to_string(number++);
        if (label.size() < 6) out.append(6 - label.size(), ' ');
        out += label;
        out += "\u2192";
        out.append(body.substr(start, end - start));
        out += '\n';
        start = end + 1;
    }
    return out;
}

std::string SyntheticText::alphanumeric(std::size_t length) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(length, 'A');
    // Each character is one of 62 letters and digits.
    for (auto& c : out) c = kDigits[random_.below(62)];
    return out;
}

std::string SyntheticText::truncated(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return std::string(text);
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return std::string(text.substr(0, bytes));
}

}  // namespace tolva::bench
