# The Debian package of both programs and the encoder library, built by
# `cpack -G DEB` in a build folder. Its dependencies on shared libraries
# (Qt 6 Widgets, PortAudio, libmp3lame, libmpg123, ...) are read
# from the binaries by dpkg-shlibdeps; the fonts the window texts need are
# named here.
set(CPACK_PACKAGE_NAME tovrik-recorder)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tovrik Recorder developers")
set(CPACK_PACKAGE_CONTACT "The Tovrik Recorder developers <maintainers@tovrik-recorder.example>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/tovrik-recorder/tovrik-recorder")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound recorder with wave editor, and a sound-effect board")
set(CPACK_PACKAGE_DESCRIPTION "\
Tovrik Recorder records from the default sound input at 44.1 kHz, 16 bits,
stereo, continuously for up to ten hours or as a loop that keeps only the
last minutes, with level and DC-offset meters and optional DC removal.
Its wave editor cuts, copies, pastes, fades, amplifies and normalises the
recording with 50 undo steps and saves all or a selection as WAV, MP3,
FLAC, Ogg Opus or Ogg Vorbis.
.
Jinglepad is a board of 127 buttons that play sound effects from MP3, FLAC,
Ogg Vorbis, Ogg Opus or WAV files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds libsndfile from its symbols; Ogg Opus files are
# only written from 1.1 on, which the symbols do not show.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-liberation2, libsndfile1 (>= 1.1)")
# The Help menus open the manual through xdg-open; the recorder's mixer
# button starts pavucontrol.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, pavucontrol")
# The encoder library lies in the program's own folder, which the dynamic
# loader never searches, so installing or removing it needs no ldconfig run
# (and no ldconfig trigger, which lintian reports as unnecessary). CPack
# writes maintainer scripts that call ldconfig for any library one folder
# below /usr/lib unless the package names scripts of its own: these names
# stand for none, so the package has no maintainer scripts.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_BINARY_DIR}/no-maintainer-scripts/postinst"
    "${CMAKE_CURRENT_BINARY_DIR}/no-maintainer-scripts/postrm")
include(CPack)
