#include "AppUI/Transcript/ThumbnailCache.h"

namespace tolva {

ThumbnailCache::ThumbnailCache(qint64 maxBytes) : maxBytes_(maxBytes) {}

std::optional<QImage> ThumbnailCache::find(const QString& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.constFind(key);
    if (found == index_.constEnd()) return std::nullopt;
    entries_.splice(entries_.begin(), entries_, *found);
    return (*found)->image;
}

void ThumbnailCache::insert(const QString& key, const QImage& image) {
    const qint64 cost = image.sizeInBytes();
    std::lock_guard lock(mutex_);
    if (const auto found = index_.constFind(key); found != index_.constEnd()) {
        totalBytes_ -= (*found)->image.sizeInBytes();
        entries_.erase(*found);
        index_.remove(key);
    }
    if (cost > maxBytes_) return;
    while (totalBytes_ + cost > maxBytes_ && !entries_.empty()) dropLeastRecent();
    entries_.push_front({key, image});
    index_.insert(key, entries_.begin());
    totalBytes_ += cost;
}

qint64 ThumbnailCache::totalBytes() const {
    std::lock_guard lock(mutex_);
    return totalBytes_;
}

void ThumbnailCache::dropLeastRecent() {
    const Entry& last = entries_.back();
    totalBytes_ -= last.image.sizeInBytes();
    index_.remove(last.key);
    entries_.pop_back();
}

}  // namespace tolva
