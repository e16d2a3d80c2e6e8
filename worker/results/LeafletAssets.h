#pragma once

// Leaflet's script and stylesheet as Debian's libjs-leaflet ships them
// (leaflet.js, leaflet.css; BSD-2-clause, see packaging/copyright),
// compiled into the program by cmake/EmbedLeaflet.cmake, so that a map
// page carries them and loads nothing from elsewhere. Neither holds text
// that would end its <script> or <style> element early: the build checks.

#include <string_view>

// leaflet.js, byte for byte.
std::string_view LeafletScript();

// leaflet.css, byte for byte.
std::string_view LeafletStylesheet();
