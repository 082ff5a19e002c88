/*
 * Finds draft matches in one pass with a six-state machine: key, id, textKey, text, updatedKey,
 * digits. feed calls skipAhead to jump over bytes that cannot move the current state on, then
 * passes each remaining byte to step, dropping NULs outside draft text. Three Literal matchers
 * find the fixed strings one character at a time. A finished update time emits a Match, and finish
 * flushes a digit run that reaches the end of the input.
 */
#include "SourceAdapters/ClaudeDesktop/ClaudeDesktopDraftScanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Platform/UnicodeText.h"

namespace tolva {

namespace {

// An update time has 10 to 13 digits, as in the pattern.
constexpr std::size_t kMaximumDigits = 13;
constexpr std::size_t kMinimumDigits = 10;

bool isIDCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

ClaudeDesktopDraftScanner::Literal::Literal(std::string_view text) : text_(text), border_(text.size(), 0) {
    // border_[i] is the longest proper prefix of text[0..i] that is also its suffix; for "abab" it
    // is {0, 0, 1, 2}.
    for (std::size_t i = 1, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != text[k]) k = border_[k - 1];
        if (text[i] == text[k]) ++k;
        border_[i] = k;
    }
}

bool ClaudeDesktopDraftScanner::Literal::step(char c) {
    while (matched_ > 0 && text_[matched_] != c) matched_ = border_[matched_ - 1];
    if (text_[matched_] == c) ++matched_;
    if (matched_ < text_.size()) return false;
    matched_ = 0;
    return true;
}

ClaudeDesktopDraftScanner::ClaudeDesktopDraftScanner()
    : key_("store:chat-draft:"), textKey_("\"text\":\""), updatedKey_("\"updatedAt\":") {}

std::vector<ClaudeDesktopDraftScanner::Match> ClaudeDesktopDraftScanner::scan(std::string_view bytes) {
    ClaudeDesktopDraftScanner scanner;
    scanner.feed(bytes);
    return scanner.finish();
}

void ClaudeDesktopDraftScanner::feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // skipAhead may jump to the end of the bytes, which ends the loop. Otherwise each byte
        // left is handled one at a time.
        i = skipAhead(bytes, i);
        if (i == bytes.size()) break;
        const char c = bytes[i++];
        if (c == '\0') {
            // The text is matched as if NULs were not there; the draft text keeps them until it is
            // decoded, as decoding comes first.
            if (state_ == State::text) text_ += c;
            continue;
        }
        step(c);
    }
}

// Bytes that cannot move the search on, taken in one go: before the next "s" while no key is
// begun, before the next quote while no field is begun, and a draft text up to its next quote or
// backslash.
std::size_t ClaudeDesktopDraftScanner::skipAhead(std::string_view bytes, std::size_t at) {
    const auto upTo = [&](char wanted) {
        const void* found = std::memchr(bytes.data() + at, wanted, bytes.size() - at);
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data())
                     : bytes.size();
    };
    switch (state_) {
        case State::key:
            // Every key starts with "s", and both field literals start with a quote, so while
            // nothing is matched a memchr jump loses no match.
            return key_.atStart() ? upTo('s') : at;
        case State::textKey:
            return textKey_.atStart() ? upTo('"') : at;
        case State::updatedKey:
            return updatedKey_.atStart() ? upTo('"') : at;
        case State::text: {
            // After a backslash, the next character must go through step so escaped_ is cleared.
            if (escaped_) return at;
            // The run stops before a quote or backslash, which step then handles; npos becomes the
            // end of the bytes.
            const std::size_t stop = std::min(bytes.find_first_of("\"\\", at), bytes.size());
            text_.append(bytes.substr(at, stop - at));
            return stop;
        }
        case State::id:
        case State::digits:
            return at;
    }
    return at;
}

void ClaudeDesktopDraftScanner::step(char c) {
    switch (state_) {
        case State::key:
            if (key_.step(c)) {
                state_ = State::id;
                id_.clear();
            }
            return;
        case State::id:
            if (isIDCharacter(c)) {
                id_ += c;
            } else if (id_.empty()) {
                // The key was followed by no id character. That character is fed to a fresh key
                // search, as it may begin another key.
                startKeySearch(c);
            } else {
                state_ = State::textKey;
                textKey_.reset();
                // The id has ended. Its last character is stepped again under textKey, since it
                // may be the quote that opens "text".
                step(c);
            }
            return;
        case State::textKey:
            if (textKey_.step(c)) {
                state_ = State::text;
                text_.clear();
                escaped_ = false;
            }
            return;
        case State::text:
            if (c == '"' && !escaped_) {
                state_ = State::updatedKey;
                updatedKey_.reset();
            } else {
                // A backslash escapes only when it is not itself escaped. In \\" the second
                // backslash clears escaped_, so the quote closes the text.
                escaped_ = c == '\\' && !escaped_;
                text_ += c;
            }
            return;
        case State::updatedKey:
            if (updatedKey_.step(c)) {
                state_ = State::digits;
                digits_.clear();
            }
            return;
        case State::digits:
            if (isDigit(c)) {
                digits_ += c;
                // A run at 13 digits is complete and cannot grow, so it is emitted at once. The
                // search restarts with no character fed.
                if (digits_.size() == kMaximumDigits) {
                    emit();
                    startKeySearch('\0');
                }
            } else if (digits_.size() >= kMinimumDigits) {
                // The non-digit ending a valid run may begin the next key, so it is fed to the new
                // search.
                emit();
                startKeySearch(c);
            } else {
                // Too few digits: the search for an update time goes on from here.
                state_ = State::updatedKey;
                updatedKey_.reset();
                step(c);
            }
            return;
    }
}

void ClaudeDesktopDraftScanner::startKeySearch(char c) {
    state_ = State::key;
    key_.reset();
    // '\0' stands for "no character to feed"; real NULs never reach step.
    if (c != '\0') key_.step(c);
}

void ClaudeDesktopDraftScanner::emit() {
    std::string text = text::sanitizedUTF8(text_);
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    matches_.push_back({id_, std::move(text), digits_});
}

std::vector<ClaudeDesktopDraftScanner::Match> ClaudeDesktopDraftScanner::finish() {
    // A run of 10 to 12 digits at the very end had no following character to end it, so it is
    // emitted here. A 13-digit run was already emitted.
    if (state_ == State::digits && digits_.size() >= kMinimumDigits) emit();
    state_ = State::key;
    key_.reset();
    return std::move(matches_);
}

}  // namespace tolva
