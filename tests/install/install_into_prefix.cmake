# SPDX-License-Identifier: MIT
# cmake -DBUILD=... -DPREFIX=... -P install_into_prefix.cmake: a fresh install, nothing left of
# the one before.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
