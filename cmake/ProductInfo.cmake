# The one place that holds the product constants: the installer's own identity, the product it
# carries, and the links it hands to the desktop. Everything else (C++ code, payload checks)
# reads them from here.

set(QM_PROJECT_NAME    "qm_installer")
set(QM_COMPANY_NAME    "Quenmoor, Inc.")
# Reverse-domain form, letters and dots only: the one JUCE derives from the company name has spaces.
set(QM_BUNDLE_ID       "com.quenmoor.qminstaller")
set(QM_PROJECT_VERSION "${PROJECT_VERSION}")

# The product this file names. A -D on the command line overrides it and stays in the build
# folder's cache until removed with -U; an override is reported at every configure, so that an
# edit here never goes unnoticed. This file wins otherwise: its values are not cached.
set(product_name    "QM-505")
set(product_version "1.0.0")

foreach(constant NAME VERSION)
    string(TOLOWER "${constant}" key)
    if(DEFINED CACHE{QM_PRODUCT_${constant}} AND NOT "$CACHE{QM_PRODUCT_${constant}}" STREQUAL "${product_${key}}")
        message(STATUS "QM_PRODUCT_${constant} is \"$CACHE{QM_PRODUCT_${constant}}\" from the command line, "
                       "not \"${product_${key}}\" as in cmake/ProductInfo.cmake (-UQM_PRODUCT_${constant} returns to the file)")
        set(QM_PRODUCT_${constant} "$CACHE{QM_PRODUCT_${constant}}")
    else()
        unset(QM_PRODUCT_${constant} CACHE)
        set(QM_PRODUCT_${constant} "${product_${key}}")
    endif()
endforeach()

set(QM_PRODUCT_PAGE_URL "https://shop.quenmoor.example/collections/software/products/qmXXX-qm505")
set(QM_MANUAL_URL       "https://docs.quenmoor.example/manuals/QM505_Manual.pdf")
set(QM_CHAT_INVITE_URL  "https://chat.quenmoor.example/invite/quenmoor")
set(QM_SUPPORT_MAILBOX  "support@quenmoor.example")

math(EXPR QM_PROJECT_VERSION_NUMBER
     "(${PROJECT_VERSION_MAJOR} << 16) | (${PROJECT_VERSION_MINOR} << 8) | ${PROJECT_VERSION_PATCH}"
     OUTPUT_FORMAT HEXADECIMAL)

set(QM_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/src/resources/ProjectInfo.h.in" "${QM_GENERATED_DIR}/ProjectInfo.h" @ONLY)
configure_file("${CMAKE_SOURCE_DIR}/src/resources/ProductInfo.h.in" "${QM_GENERATED_DIR}/ProductInfo.h" @ONLY)
