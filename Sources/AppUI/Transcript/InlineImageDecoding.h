#pragma once
// Pictures carried in message text are other tools' bytes: a small file can declare an enormous
// picture (a decompression bomb). So a picture is measured from its header only, decoded off the
// GUI thread, at the size of the box it is shown in, and never when a full decode would need more
// memory than the limit; a picture that cannot be read is only left out.
#include <QImage>
#include <QSize>
#include <optional>
#include <string_view>

#include "AppUI/Transcript/TranscriptRichContent.h"

namespace tolva::InlineImageDecoding {

// Memory a decode may take (Qt's image readers are held to it as well, process-wide).
inline constexpr qint64 kAllocationLimitBytes = qint64(256) * 1024 * 1024;

// The pixel size the bytes' header declares, read without decoding the picture; absent when no
// image reader recognises the bytes or the header gives no size. Safe on any thread.
std::optional<PixelSize> measure(std::string_view bytes);

// The picture scaled to fit `box` with its aspect ratio kept (never beyond its own size; an
// invalid box means its own size). A null image when the bytes cannot be read, when a full decode
// would need more than `allocationLimitBytes`, or when decoding fails. Safe on any thread.
QImage decode(std::string_view bytes, QSize box, qint64 allocationLimitBytes = kAllocationLimitBytes);

}  // namespace tolva::InlineImageDecoding
