#pragma once
// Decoded inline pictures kept for reuse, bounded by the bytes they hold: the least recently used
// go first when a new one would pass the bound. Thread-safe (the image decoders fill it from
// worker threads).
#include <QHash>
#include <QImage>
#include <QString>
#include <list>
#include <mutex>
#include <optional>

namespace tolva {

class ThumbnailCache {
public:
    explicit ThumbnailCache(qint64 maxBytes);

    // The picture under the key, which becomes the most recently used.
    std::optional<QImage> find(const QString& key);
    // Keeps the picture, dropping the least recently used ones until it fits; a picture larger
    // than the whole bound is not kept.
    void insert(const QString& key, const QImage& image);
    qint64 totalBytes() const;
    qint64 maxBytes() const { return maxBytes_; }

private:
    struct Entry {
        QString key;
        QImage image;
    };
    void dropLeastRecent();

    const qint64 maxBytes_;
    mutable std::mutex mutex_;
    std::list<Entry> entries_;  // most recent first
    QHash<QString, std::list<Entry>::iterator> index_;
    qint64 totalBytes_ = 0;
};

}  // namespace tolva
