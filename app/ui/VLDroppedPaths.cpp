/*
 * Filters a drop's URLs down to non-empty local paths, skipping web links among them, and tells
 * separately, from the data's formats alone, whether a drag is welcome.
 */
#include "VLDroppedPaths.h"

#include <QMimeData>
#include <QUrl>

QStringList VLDroppedPaths::from(const QMimeData *data)
{
    QStringList paths;
    if (data == nullptr || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    paths.reserve(urls.size());
    for (const QUrl &url : urls)
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    return paths;
}

bool VLDroppedPaths::acceptable(const QMimeData *data) { return data != nullptr && (data->hasUrls() || data->hasText()); }
