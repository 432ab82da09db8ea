/*
 * Builds Qt resource paths by formatting alone; no call checks that the named resource exists.
 */
#include "assets/asset_paths.h"

namespace assets {

QString emblemPath(QStringView houseKey) {
    return QStringLiteral(":/emblems/%1.bmp").arg(houseKey);
}

QString programIconPath() {
    return QStringLiteral(":/icons/gearfront.ico");
}

}  // namespace assets
