#pragma once
// The house chooser's pictures: picture 0 (no house: the open landscape),
// a picture of each house, and the atlas of its button icons.
#include "dataset/picture.h"

namespace dataset {

constexpr int kCarouselPictureSize = 256;
// The pictures of houses 0 to kCarouselHouses - 1.
constexpr int kCarouselHouses = 3;

// Picture n: 0 the open landscape, any other a house front at dusk, its
// colours and windows varied by n.
Picture CarouselPicture(int n);
// 256 x 64: icons of 32 pixels, eight a row: first picture, previous, next,
// nearer, farther, close; then eye up, eye down, map, leave.
Picture CarouselButtons();

}  // namespace dataset
