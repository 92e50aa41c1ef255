#pragma once

#include <QString>
#include <QUrl>

namespace tomekeeper {

// The maker's two outside channels. Their addresses are settings of the build; the defaults are
// placeholders on the reserved example domain.
class CreatorSupportLinks {
public:
    CreatorSupportLinks() = delete;

    static const QUrl &youtube();
    static const QUrl &instagram();
    // The account name the Instagram button's tooltip names after "@".
    static QString instagramAccount();
};

} // namespace tomekeeper
