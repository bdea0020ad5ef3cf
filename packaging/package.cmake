# The Debian package, made by `cpack -G DEB` (or plain `cpack`) in the build
# tree from the same install rules as `cmake --install`. Included from the
# top-level CMakeLists.txt after them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vastreme)
set(CPACK_PACKAGE_VENDOR "The 3D Vastreme developers")
set(CPACK_PACKAGE_CONTACT "The 3D Vastreme developers <maintainers@users.noreply.c-seed-9673cfa9.example>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "animated 3D wall of extruded Chinese characters")
# The long description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "3D Vastreme opens one window and animates Chinese characters in 3D: a
tilted wall of solid, extruded, lit glyphs sways left and right while one
glyph picked at random comes forward, slides in, spins while rocking and
slides out, and every few seconds another is picked.

The glyphs are read as two-byte GB2312 codes from the file UnicodeGB.txt
in the folder it is started from; the desktop launcher starts it on the
bundled sample, or on the user's own text once vastreme-text has turned it
into that file. It draws with OpenGL and needs a Chinese typeface.

It is also a display mode of XScreenSaver: vastreme-screensaver lists it in
the user's ~/.xscreensaver, and the settings dialog then shows it.")
# Debian's version of the upstream release: the packaging lives in this
# project, so the package is native (no Debian revision).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # vastreme_<version>_<arch>.deb
# Debian's section for X programs that are neither games nor tools: where its
# GL screen hacks, whose manuals are also in section 6, live. Section games
# would want the program in /usr/games instead of bin/.
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from dpkg-shlibdeps, plus what is only loaded at run time: SDL
# opens libGL (whose GLX chain brings Mesa's drivers), and fontconfig finds a
# Chinese typeface. apt installs the first alternative where none is present:
# Noto CJK, the Chinese face Debian's desktops carry already, whose Serif SC
# fontconfig gives for "SimSun"; any face draws the same empty cells.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, fonts-noto-cjk | fonts-arphic-gbsn00lp | fonts-wqy-zenhei")
# SDL draws the window's frame on Wayland through libdecor, whose frame needs a
# plugin that Debian does not install with it: without one the window has none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libdecor-0-plugin-1-cairo")
# It is also a display mode of XScreenSaver (vastreme-screensaver lists it),
# whose daemon and GL visual helper are in these; the desktop needs neither.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver, xscreensaver-gl")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The launcher is written with the installed paths (/usr/...), so the files
# are staged with DESTDIR under the real prefix.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
