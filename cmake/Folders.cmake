# Collects the sources of the subsystem folders: src/<f>/*.cpp into the core list,
# src/<f>/ui/*.cpp into the window list.
function(duve_collect_sources core_var ui_var)
    set(core "")
    set(ui "")
    foreach(f ${ARGN})
        file(GLOB c CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${f}/*.cpp ${CMAKE_SOURCE_DIR}/src/${f}/*.h
             ${CMAKE_SOURCE_DIR}/src/${f}/*.qrc)
        file(GLOB u CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${f}/ui/*.cpp ${CMAKE_SOURCE_DIR}/src/${f}/ui/*.h
             ${CMAKE_SOURCE_DIR}/src/${f}/ui/*.qrc)
        list(APPEND core ${c})
        list(APPEND ui ${u})
    endforeach()
    set(${core_var} ${core} PARENT_SCOPE)
    set(${ui_var} ${ui} PARENT_SCOPE)
endfunction()
