# Wayland client code generated at build time from protocol XML: the
# system's wayland-protocols, and copies kept in the repository of those that
# Debian 12 lacks.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET GLOBAL wayland-client)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT WAYLAND_PROTOCOLS_DIR)
    message(FATAL_ERROR "wayland-protocols not found (Debian package wayland-protocols)")
endif()
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
enable_language(C)

# veltro_wayland_protocol(TARGET XML): adds the XML's client header and code
# to TARGET.
function(veltro_wayland_protocol target xml)
    get_filename_component(name ${xml} NAME_WE)
    set(header ${CMAKE_CURRENT_BINARY_DIR}/${name}-client-protocol.h)
    set(code ${CMAKE_CURRENT_BINARY_DIR}/${name}-protocol.c)
    add_custom_command(OUTPUT ${header} COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${header}
                       DEPENDS ${xml} VERBATIM)
    add_custom_command(OUTPUT ${code} COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${code}
                       DEPENDS ${xml} VERBATIM)
    target_sources(${target} PRIVATE ${header} ${code})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# veltro_wayland_server_protocol(TARGET XML): adds the XML's server header to
# TARGET; the interface code comes with the client side's.
function(veltro_wayland_server_protocol target xml)
    get_filename_component(name ${xml} NAME_WE)
    set(header ${CMAKE_CURRENT_BINARY_DIR}/${name}-server-protocol.h)
    add_custom_command(OUTPUT ${header} COMMAND ${WAYLAND_SCANNER} server-header ${xml} ${header}
                       DEPENDS ${xml} VERBATIM)
    target_sources(${target} PRIVATE ${header})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
