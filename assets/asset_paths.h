// Where the compiled-in artwork is found in Qt's resource system.
#pragma once

#include <QString>
#include <QStringView>

namespace assets {

// ":/emblems/<houseKey>.bmp". Only the ten houses from "Orsk" to
// "IronMantis" have an emblem; for any other key the path names no resource.
QString emblemPath(QStringView houseKey);

// ":/icons/gearfront.ico": the program icon with its three images.
QString programIconPath();

}  // namespace assets
