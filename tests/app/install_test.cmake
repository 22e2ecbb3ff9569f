# Installs the build into a scratch prefix and checks what a desktop needs to start the program:
# the program itself, its menu entry and its icon (hicolor theme).
# Run as: cmake -DBUILD_DIR=<build> -DPREFIX=<scratch prefix> -DBINDIR=bin -DDATADIR=share -P install_test.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${installed}):\n${log}")
endif()

set(program "${PREFIX}/${BINDIR}/jobcollector")
set(entry "${PREFIX}/${DATADIR}/applications/jobcollector.desktop")
set(icon "${PREFIX}/${DATADIR}/icons/hicolor/scalable/apps/jobcollector.svg")
foreach(file IN ITEMS "${program}" "${entry}" "${icon}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}\n${log}")
  endif()
endforeach()
execute_process(COMMAND test -x "${program}" RESULT_VARIABLE executable)
if(NOT executable EQUAL 0)
  message(FATAL_ERROR "not executable: ${program}")
endif()

# The menu entry starts the program by its name and shows the installed icon.
file(STRINGS "${entry}" lines)
foreach(wanted IN ITEMS "[Desktop Entry]" "Type=Application" "Exec=jobcollector" "Icon=jobcollector")
  if(NOT wanted IN_LIST lines)
    message(FATAL_ERROR "${entry} lacks the line ${wanted}")
  endif()
endforeach()
find_program(validator desktop-file-validate)
if(validator)
  execute_process(COMMAND "${validator}" "${entry}" RESULT_VARIABLE valid OUTPUT_VARIABLE why ERROR_VARIABLE why)
  if(NOT valid EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate: ${why}")
  endif()
endif()

file(READ "${icon}" svg)
if(NOT svg MATCHES "<svg[^>]*viewBox=")
  message(FATAL_ERROR "${icon} is no scalable SVG image")
endif()
file(REMOVE_RECURSE "${PREFIX}")
