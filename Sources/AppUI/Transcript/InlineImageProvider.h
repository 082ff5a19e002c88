#pragma once
// How the window's views get at inline pictures: the transcript registers each picture's bytes
// under a key ("image://inline/<key>" in QML), and the provider decodes them on worker threads to
// the size the view asks for, through a byte-bounded cache of thumbnails. A failed decode is an
// error response: the view hides the picture.
#include <QHash>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <mutex>
#include <string>

#include "AppUI/Transcript/ThumbnailCache.h"

namespace tolva {

// The bytes of the pictures the views may show, by key. Holds them weakly: a picture stays
// reachable while whoever registered it keeps its bytes. Thread-safe.
class InlineImageRegistry {
public:
    static InlineImageRegistry& shared();

    // The key of the bytes, the same for the same bytes.
    QString add(const std::shared_ptr<const std::string>& bytes);
    // The bytes under the key, or none when they are gone or were never registered.
    std::shared_ptr<const std::string> find(const QString& key) const;

private:
    mutable std::mutex mutex_;
    QHash<QString, std::weak_ptr<const std::string>> entries_;
    std::size_t addsSincePurge_ = 0;
};

class InlineImageProvider final : public QQuickAsyncImageProvider {
public:
    // The scheme name the views use: "image://inline/<key>".
    static constexpr const char* kName = "inline";
    // About as many full-box thumbnails as a screen holds, several times over.
    static constexpr qint64 kCacheBytes = qint64(64) * 1024 * 1024;

    explicit InlineImageProvider(InlineImageRegistry& registry = InlineImageRegistry::shared(),
                                 qint64 cacheBytes = kCacheBytes);
    ~InlineImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
    ThumbnailCache& cache() { return cache_; }
    // Waits until every request made so far has finished.
    void waitForDone() { pool_.waitForDone(); }

private:
    InlineImageRegistry& registry_;
    ThumbnailCache cache_;
    QThreadPool pool_;
};

}  // namespace tolva
