/*
 * Wraps the shared tile pixels as toolkit images, whose addresses the palette buttons take. The
 * pixel arrays are compile-time constants, so they are ready before these constructors run,
 * whichever file is initialised first.
 */
#include "tiles.h"

// Built in palette order before main runs; each refers to its array without
// copying it.
Fl_RGB_Image image_baldosa(idata_baldosa.data(), anchoBaldosa, altoBaldosa, 3, 0);
// Depth 3 is RGB without alpha; line size 0 means rows packed without padding.
Fl_RGB_Image image_agujero(idata_agujero.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_bolaazul(idata_bolaazul.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_meta(idata_meta.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_salto(idata_salto.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_derecha(idata_derecha.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_izquierda(idata_izquierda.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_roto(idata_roto.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_bolaverde(idata_bolaverde.data(), anchoBaldosa, altoBaldosa, 3, 0);
Fl_RGB_Image image_bolaroja(idata_bolaroja.data(), anchoBaldosa, altoBaldosa, 3, 0);
