// The ten house emblems: one drawing each, at the bitmap size the chooser's
// picture controls take (150 pixels wide, each its own height), on black.
#pragma once

#include <QImage>
#include <QPainter>
#include <span>

namespace artwork {

struct HouseEmblem {
    const char* key;  // house key, also the file name
    int height;
    void (*draw)(QPainter& painter, double width, double height);
};

std::span<const HouseEmblem> houseEmblems();

// Full-colour picture of an emblem, 150 pixels wide.
QImage renderEmblem(const HouseEmblem& emblem);

}  // namespace artwork
