# orvanel_module(NAME [DEPS libs...] [GUI_DEPS libs...])
#
# Builds the folder's logic files into library NAME (Qt Core/Gui/Network only) and its
# window files (*_window, *_windows, *_dialog, *_editor, *_view) into NAME_gui, which also links
# QtWidgets and the ui library. New files are picked up without editing CMake.
function(orvanel_module name)
  cmake_parse_arguments(M "" "" "DEPS;GUI_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(logic "")
  set(gui "")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(f IN LISTS sources)
    get_filename_component(base ${f} NAME_WE)
    if(base MATCHES "_(window|windows|dialog|editor|view)$")
      list(APPEND gui ${f})
    else()
      list(APPEND logic ${f})
    endif()
  endforeach()

  if(logic)
    add_library(${name} STATIC ${logic})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Network ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()

  if(gui)
    add_library(${name}_gui STATIC ${gui})
    target_link_libraries(${name}_gui PUBLIC ${name} ui Qt6::Widgets ${M_GUI_DEPS})
  else()
    add_library(${name}_gui INTERFACE)
    target_link_libraries(${name}_gui INTERFACE ${name} ui Qt6::Widgets ${M_GUI_DEPS})
  endif()
endfunction()

# orvanel_drawn_files(TARGET TOOL FOLDER COMMENT)
#
# Target TARGET (built by default) runs the build-time program TOOL with FOLDER as its only
# argument, offscreen; a stamp beside the build makes it run again only when TOOL changes.
function(orvanel_drawn_files target tool folder comment)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:${tool}> ${folder}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${tool}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()
