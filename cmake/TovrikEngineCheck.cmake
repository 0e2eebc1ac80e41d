# The engine libraries are the units that hold no window; they and the
# programs that test them must not link Qt Widgets. A target is named an
# engine with tovrik_engine(target...); tovrik_check_engines(), called once
# every target is defined, walks each engine's link libraries (LINK_LIBRARIES
# and INTERFACE_LINK_LIBRARIES, through every library they link in turn) and
# stops the configuration when Qt Widgets is among them.

function(tovrik_engine)
    set_property(GLOBAL APPEND PROPERTY TOVRIK_ENGINE_TARGETS ${ARGN})
endfunction()

# The names a link item can bring in. A generator expression is taken apart
# into the names inside it, so that a conditional or link-only library counts.
function(_tovrik_link_names item out)
    # "::" belongs to a name (Qt6::Widgets), a single ":" ends a generator
    # expression's condition ($<LINK_ONLY:...>).
    string(REPLACE "::" "@@" item "${item}")
    string(REGEX MATCHALL "[A-Za-z0-9_.+@/-]+" names "${item}")
    list(TRANSFORM names REPLACE "@@" "::")
    set(${out} ${names} PARENT_SCOPE)
endfunction()

function(_tovrik_is_widgets name out)
    if(name MATCHES "^Qt6?::Widgets$" OR name MATCHES "(^|/|-l)(lib)?Qt6?Widgets([.]|$)")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Sets `out` to the chain "engine -> ... -> Qt6::Widgets" when `engine` links
# Qt Widgets, or to an empty string.
function(tovrik_widgets_chain engine out)
    set(pending ${engine})
    set(seen ${engine})
    set(chain_${engine} ${engine})
    while(pending)
        list(POP_FRONT pending current)
        if(NOT TARGET ${current})
            continue()
        endif()
        get_target_property(aliased ${current} ALIASED_TARGET)
        set(items)
        if(aliased)
            list(APPEND items ${aliased})
        else()
            foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
                get_target_property(links ${current} ${property})
                if(links)
                    list(APPEND items ${links})
                endif()
            endforeach()
        endif()
        foreach(item IN LISTS items)
            _tovrik_link_names("${item}" names)
            foreach(name IN LISTS names)
                _tovrik_is_widgets("${name}" widgets)
                if(widgets)
                    set(${out} "${chain_${current}} -> ${name}" PARENT_SCOPE)
                    return()
                endif()
                if(TARGET ${name} AND NOT name IN_LIST seen)
                    list(APPEND seen ${name})
                    list(APPEND pending ${name})
                    set(chain_${name} "${chain_${current}} -> ${name}")
                endif()
            endforeach()
        endforeach()
    endwhile()
    set(${out} "" PARENT_SCOPE)
endfunction()

function(tovrik_check_engines)
    get_property(engines GLOBAL PROPERTY TOVRIK_ENGINE_TARGETS)
    set(faults)
    foreach(engine IN LISTS engines)
        tovrik_widgets_chain(${engine} chain)
        if(chain)
            list(APPEND faults "  ${chain}")
        endif()
    endforeach()
    if(faults)
        list(JOIN faults "\n" lines)
        message(FATAL_ERROR "An engine library or engine test links Qt Widgets:\n${lines}\n"
            "Move the window or drawing that needs it into its folder's windows library.")
    endif()
endfunction()
