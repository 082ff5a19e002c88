#include "AppUI/Transcript/InlineImageProvider.h"

#include <QQuickTextureFactory>
#include <functional>

#include "AppUI/Transcript/InlineImageDecoding.h"

namespace tolva {
namespace {

// Decoding in parallel only multiplies the memory a screenful of pictures takes at once.
constexpr int kDecodingThreads = 2;
constexpr std::size_t kPurgeEvery = 256;

// One request: finished (from a worker thread) with a picture or an error. The engine deletes it
// after `finished`, also when it cancelled it, so the worker may always finish it.
class InlineImageResponse final : public QQuickImageResponse {
public:
    void finish(QImage image) {
        image_ = std::move(image);
        if (image_.isNull()) error_ = QStringLiteral("The picture cannot be read.");
        emit finished();
    }
    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }

private:
    QImage image_;
    QString error_;
};

}  // namespace

InlineImageRegistry& InlineImageRegistry::shared() {
    static InlineImageRegistry registry;
    return registry;
}

QString InlineImageRegistry::add(const std::shared_ptr<const std::string>& bytes) {
    const std::size_t hash = std::hash<std::string_view>()(*bytes);
    const QString base = QString::number(static_cast<qulonglong>(hash), 16) + u'-' +
                         QString::number(static_cast<qulonglong>(bytes->size()));
    std::lock_guard lock(mutex_);
    if (++addsSincePurge_ >= kPurgeEvery) {
        addsSincePurge_ = 0;
        entries_.removeIf([](const auto& entry) { return entry.value().expired(); });
    }
    // Different bytes with the same hash and length take the next free suffix.
    for (int suffix = 0;; ++suffix) {
        const QString key = suffix == 0 ? base : base + u'-' + QString::number(suffix);
        const auto held = entries_.value(key).lock();
        if (!held) {
            entries_.insert(key, bytes);
            return key;
        }
        if (held == bytes || *held == *bytes) return key;
    }
}

std::shared_ptr<const std::string> InlineImageRegistry::find(const QString& key) const {
    std::lock_guard lock(mutex_);
    return entries_.value(key).lock();
}

InlineImageProvider::InlineImageProvider(InlineImageRegistry& registry, qint64 cacheBytes)
    : registry_(registry), cache_(cacheBytes) {
    pool_.setMaxThreadCount(kDecodingThreads);
}

InlineImageProvider::~InlineImageProvider() { pool_.waitForDone(); }

QQuickImageResponse* InlineImageProvider::requestImageResponse(const QString& id,
                                                               const QSize& requestedSize) {
    auto* response = new InlineImageResponse;
    std::shared_ptr<const std::string> bytes = registry_.find(id);
    const QString cacheKey =
        id + u'@' + QString::number(requestedSize.width()) + u'x' + QString::number(requestedSize.height());
    pool_.start([this, response, bytes = std::move(bytes), requestedSize, cacheKey] {
        if (!bytes) return response->finish({});
        if (auto cached = cache_.find(cacheKey)) return response->finish(*cached);
        QImage image = InlineImageDecoding::decode(*bytes, requestedSize);
        if (!image.isNull()) cache_.insert(cacheKey, image);
        response->finish(std::move(image));
    });
    return response;
}

}  // namespace tolva
