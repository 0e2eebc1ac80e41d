# tovrik_add_app_icon(target name): renders data/icons/<name>.svg with
# rsvg-convert into PNGs at the usual hicolor sizes, gives them to the target
# as Qt resources ":/icons/<name>-<size>.png" (the windows' icons), and
# installs the SVG and the PNGs into the hicolor icon theme.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(TOVRIK_ICON_SIZES 16 22 24 32 48 64 128 256)

function(tovrik_add_app_icon target name)
    set(svg ${PROJECT_SOURCE_DIR}/data/icons/${name}.svg)
    set(pngs)
    foreach(size IN LISTS TOVRIK_ICON_SIZES)
        set(png ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/${name}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
            COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${svg}
            DEPENDS ${svg}
            COMMENT "Rendering the ${size} pixel icon ${name}.png"
            VERBATIM)
        set_source_files_properties(${png} PROPERTIES QT_RESOURCE_ALIAS ${name}-${size}.png)
        list(APPEND pngs ${png})
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endforeach()
    qt_add_resources(${target} ${name}_icons PREFIX /icons FILES ${pngs})
    install(FILES ${svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endfunction()
