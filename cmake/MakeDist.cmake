# Script mode, run by the target `dist` (cmake/Dist.cmake): checks the executable, strips a
# copy into OUT_DIR/NAME and writes OUT_DIR/NAME.sha256.

cmake_policy(VERSION 3.22)

if(NOT BUILD_TYPE STREQUAL "Release" OR SANITIZE)
    message(FATAL_ERROR "make dist publishes a plain Release build; this one is "
                        "'${BUILD_TYPE}' ${SANITIZE}: use a build folder configured with "
                        "-DCMAKE_BUILD_TYPE=Release and no QM_SANITIZE")
endif()

execute_process(COMMAND bash "${CHECK}" "${EXECUTABLE}" RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
    message(FATAL_ERROR "The installer would not start on every current desktop (see above)")
endif()

set(out "${OUT_DIR}/${NAME}")
file(MAKE_DIRECTORY "${OUT_DIR}")
file(REMOVE "${out}" "${out}.sha256")
execute_process(COMMAND "${STRIP}" --strip-all -o "${out}" "${EXECUTABLE}" RESULT_VARIABLE stripped)
if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "strip failed on ${EXECUTABLE}")
endif()

file(SHA256 "${out}" hash)
file(WRITE "${out}.sha256" "${hash}  ${NAME}\n")
file(SIZE "${out}" size)
message(STATUS "${out} (${size} bytes), ${out}.sha256")
