// The map command's version, as --version and its reports give it.
#ifndef QUINDREL_MAPA_VERSION_H
#define QUINDREL_MAPA_VERSION_H

constexpr char versionDelComando[] = "1.0.0";

#endif
