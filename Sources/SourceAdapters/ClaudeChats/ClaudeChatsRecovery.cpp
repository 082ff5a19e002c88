#include "SourceAdapters/ClaudeChats/ClaudeChatsRecovery.h"

#include <algorithm>
#include <utility>

namespace tolva {

namespace {

// Text gathered before each scan: each scan reads again what the previous one left undecided (at
// most the longest record), which this keeps to a few per cent of the text.
constexpr std::size_t kScanBytes = std::size_t{1} << 20;

}  // namespace

using ClaudeChatsScanner::DateScanner;

ClaudeChatsRecovery::ClaudeChatsRecovery()
    : dates_([this](DateScanner::Match date) { dateFound(std::move(date)); }) {}

void ClaudeChatsRecovery::feed(std::string_view text) {
    // Dates are found as the text arrives; records wait for the text that can still complete them.
    dates_.feed(text);
    window_.append(text);
    if (window_.size() >= ClaudeChatsScanner::kMaximumRecoveryMatchBytes + kScanBytes) scan(false);
}

std::vector<ClaudeChatsRecovery::Chat> ClaudeChatsRecovery::finish() {
    scan(true);
    undated_.clear();
    return std::move(chats_);
}

void ClaudeChatsRecovery::dateFound(DateScanner::Match date) {
    // Records waiting for a date all begin before it: it is the first after each of them.
    for (std::size_t index : undated_) chats_[index].dateText = date.text;
    undated_.clear();
    datesAhead_.push_back(std::move(date));
}

void ClaudeChatsRecovery::scan(bool complete) {
    const auto identifiers =
        ClaudeChatsScanner::identifierMatches(window_, identifierNext_ - windowStart_, complete);
    for (const auto& identifier : identifiers.matches) {
        identifiers_.push_back(
            {windowStart_ + identifier.whole.end, std::string(identifier.identifier.of(window_))});
    }
    identifierNext_ = windowStart_ + identifiers.resumeAt;

    const auto records = ClaudeChatsScanner::recoveryMatches(window_, recoveryNext_ - windowStart_, complete);
    for (const auto& record : records.matches) add(record);
    recoveryNext_ = windowStart_ + records.resumeAt;

    // Every later record starts at or after recoveryNext_.
    while (!identifiers_.empty() && identifiers_.front().end <= recoveryNext_) {
        lastIdentifier_ = std::move(identifiers_.front().text);
        identifiers_.pop_front();
    }
    while (!datesAhead_.empty() && datesAhead_.front().begin < recoveryNext_) datesAhead_.pop_front();
    const std::uint64_t keepFrom = std::min(identifierNext_, recoveryNext_);
    window_.erase(0, static_cast<std::size_t>(keepFrom - windowStart_));
    windowStart_ = keepFrom;
}

void ClaudeChatsRecovery::add(const ClaudeChatsScanner::RecoveryMatch& match) {
    const std::uint64_t start = windowStart_ + match.whole.begin;
    while (!identifiers_.empty() && identifiers_.front().end <= start) {
        lastIdentifier_ = std::move(identifiers_.front().text);
        identifiers_.pop_front();
    }
    Chat chat{std::string(match.leafMessageID.of(window_)),
              std::string(match.name.of(window_)),
              std::string(match.summary.of(window_)),
              {},
              std::nullopt};
    chat.uuid = lastIdentifier_ ? *lastIdentifier_ : chat.leafMessageID;
    while (!datesAhead_.empty() && datesAhead_.front().begin < start) datesAhead_.pop_front();
    if (datesAhead_.empty()) {
        undated_.push_back(chats_.size());
    } else {
        chat.dateText = datesAhead_.front().text;
    }
    chats_.push_back(std::move(chat));
}

}  // namespace tolva
