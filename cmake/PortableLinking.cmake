# Makes every program linked against qm_juce start on any Linux still in support, not only on
# the Debian it was built on: png, jpeg, freetype (with its own dependencies), zlib and expat
# are linked in from Debian's static archives, and so are the C++ runtime and libgcc; the
# programs need no shared library beyond glibc's own (libc, libm, libpthread, libdl and the
# dynamic loader). The X libraries are not linked at all: JUCE opens them at run time.
#
# What the programs, the static C++ runtime and the static archives take from glibc is bound
# to interfaces glibc 2.28 already has (OldGlibcSymbols.c, through --wrap). A sanitized build
# keeps the shared C++ runtime and the system's own symbols: the sanitizer runtimes intercept
# those, and such a build is never published.
#
# tests/dist/check_dependencies.sh checks the outcome on the built executable.

option(QM_STATIC_LIBRARIES "Link image, font and compression libraries statically" ON)

add_library(qm_portable_linking INTERFACE)

if(NOT QM_SANITIZE AND NOT QM_FUZZ)
    # The wrappers go into every program as an object file of their own (not an archive
    # member), so that calls from static archives later on the link line are caught as well.
    set(old_glibc_symbols "${CMAKE_CURRENT_LIST_DIR}/OldGlibcSymbols.c")
    add_library(qm_old_glibc_symbols OBJECT "${old_glibc_symbols}")
    set_target_properties(qm_old_glibc_symbols PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_link_libraries(qm_portable_linking INTERFACE $<TARGET_OBJECTS:qm_old_glibc_symbols>)

    # Every function the file wraps: the QM_OLD_VERSION lines and the __wrap_ definitions.
    file(READ "${old_glibc_symbols}" source)
    string(REGEX MATCHALL "QM_OLD_VERSION \\([A-Za-z0-9_]+|__wrap_[A-Za-z0-9_]+" wrapped "${source}")
    list(TRANSFORM wrapped REPLACE "^(QM_OLD_VERSION \\(|__wrap_)" "--wrap=")
    list(REMOVE_DUPLICATES wrapped)
    list(JOIN wrapped "," wrap_options)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${old_glibc_symbols}")

    target_link_options(qm_portable_linking INTERFACE
        -static-libstdc++ -static-libgcc "LINKER:${wrap_options}")
    # Old glibc releases keep the thread and dl functions in these libraries; on new ones they
    # are empty and cost nothing.
    target_link_libraries(qm_portable_linking INTERFACE
        "-Wl,--push-state,--no-as-needed" "-l:libpthread.so.0" "-l:libdl.so.2" "-Wl,--pop-state")
endif()

# The static archive for each name of a pkg-config "--static" library list; the C runtime's
# own libraries stay shared.
function(qm_static_archives out_var)
    set(archives "")
    foreach(name IN LISTS ARGN)
        if(name MATCHES "^(m|c|dl|pthread|rt)$")
            list(APPEND archives "${name}")
            continue()
        endif()
        find_library(QM_STATIC_LIBRARY_${name} NAMES "lib${name}.a")
        if(NOT QM_STATIC_LIBRARY_${name})
            message(FATAL_ERROR "lib${name}.a not found: install the library's Debian -dev package "
                                "(scripts/setup.sh does), or configure with -DQM_STATIC_LIBRARIES=OFF")
        endif()
        list(APPEND archives "${QM_STATIC_LIBRARY_${name}}")
    endforeach()
    set(${out_var} "${archives}" PARENT_SCOPE)
endfunction()

# Replaces the shared libraries of one of JUCE's pkg-config targets with the static archives
# pkg-config names for a static link.
function(qm_link_pkgconfig_target_statically name)
    if(NOT TARGET pkgconfig_${name})
        return()
    endif()
    qm_static_archives(archives ${${name}_STATIC_LIBRARIES} ${ARGN})
    set_target_properties(pkgconfig_${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${archives}")
endfunction()

if(QM_STATIC_LIBRARIES)
    qm_link_pkgconfig_target_statically(JUCE_IMG_LINUX_DEPS)
    # Debian's freetype reads bzip2-compressed fonts, which its pkg-config file leaves out.
    qm_link_pkgconfig_target_statically(juce_graphics_LINUX_DEPS bz2)

    # Found here, at the top, so that every find_package(ZLIB) below reuses this target.
    find_package(ZLIB REQUIRED)
    qm_static_archives(zlib_archive z)
    set_target_properties(ZLIB::ZLIB PROPERTIES
        IMPORTED_LOCATION "${zlib_archive}"
        IMPORTED_LOCATION_RELEASE "${zlib_archive}"
        IMPORTED_LOCATION_DEBUG "${zlib_archive}")

    # The settings file's XML reader.
    find_package(EXPAT REQUIRED)
    qm_static_archives(expat_archive expat)
    set_target_properties(EXPAT::EXPAT PROPERTIES
        IMPORTED_LOCATION "${expat_archive}"
        IMPORTED_LOCATION_RELEASE "${expat_archive}"
        IMPORTED_LOCATION_DEBUG "${expat_archive}")

    # Debian's juce_core asks for zlib by its bare name, which the linker takes as the shared one.
    get_target_property(core_libraries juce_core INTERFACE_LINK_LIBRARIES)
    list(TRANSFORM core_libraries REPLACE "^z$" "ZLIB::ZLIB")
    set_target_properties(juce_core PROPERTIES INTERFACE_LINK_LIBRARIES "${core_libraries}")
endif()
