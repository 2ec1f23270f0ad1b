// The ten tile pictures of the palette, one per tile kind.
#ifndef QUINDREL_IMAGES_FLTK_TILES_H
#define QUINDREL_IMAGES_FLTK_TILES_H

#include "images/pixeles.h"

#include <FL/Fl_RGB_Image.H>

extern Fl_RGB_Image image_baldosa, image_agujero, image_bolaazul, image_meta, image_salto,
    image_derecha, image_izquierda, image_roto, image_bolaverde, image_bolaroja;

#endif
