/*
 * Turns the build's channel settings into addresses, each parsed on first use and then kept in a
 * static, so the returned references stay valid for later calls.
 */
#include "views/profile/creatorsupportlinks.h"

// A build sets its own channels with -DQUILLORY_VIDEO_CHANNEL_URL="..." and friends.
#ifndef QUILLORY_VIDEO_CHANNEL_URL
#define QUILLORY_VIDEO_CHANNEL_URL "https://example.com/quillory/video-channel"
#endif
#ifndef QUILLORY_PHOTO_CHANNEL_URL
#define QUILLORY_PHOTO_CHANNEL_URL "https://example.com/quillory/photo-channel"
#endif
#ifndef QUILLORY_PHOTO_CHANNEL_ACCOUNT
#define QUILLORY_PHOTO_CHANNEL_ACCOUNT "quillory.example"
#endif

namespace tomekeeper {

const QUrl &CreatorSupportLinks::youtube()
{
    // Strict parsing makes a malformed setting an invalid QUrl instead of quietly correcting it.
    static const QUrl address(QStringLiteral(QUILLORY_VIDEO_CHANNEL_URL), QUrl::StrictMode);
    return address;
}

const QUrl &CreatorSupportLinks::instagram()
{
    static const QUrl address(QStringLiteral(QUILLORY_PHOTO_CHANNEL_URL), QUrl::StrictMode);
    return address;
}

QString CreatorSupportLinks::instagramAccount()
{
    return QStringLiteral(QUILLORY_PHOTO_CHANNEL_ACCOUNT);
}

} // namespace tomekeeper
