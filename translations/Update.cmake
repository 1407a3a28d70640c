# Runs lupdate over the sources of each translation file (Sources.cmake).
#   cmake -DSOURCE=<tree> -DLUPDATE=<lupdate> -P Update.cmake
#       updates the files in place: new German texts come in unfinished, texts gone from the code
#       go (maintainers run it through the target translations_update, then fill in the English)
#   cmake -DSOURCE=<tree> -DLUPDATE=<lupdate> -DCHECK=<rz_ts_table> -DWORK=<folder> -P Update.cmake
#       does the same to copies in WORK and fails where a text of the code has no English form, or
#       where a German text is not marked for translation at all (rz_ts_table unmarked)
#   -DONLY=<file.ts> takes that one file alone
include(${CMAKE_CURRENT_LIST_DIR}/Sources.cmake)
if(NOT EXISTS "${LUPDATE}")
  message(FATAL_ERROR "lupdate is missing: scripts/setup --test installs it (qt6-l10n-tools)")
endif()
set(checked "")
set(scanned "")
if(DEFINED ONLY)
  set(rz_translation_files ${ONLY})
endif()
foreach(ts IN LISTS rz_translation_files)
  set(sources "")
  foreach(glob IN LISTS rz_translation_sources_${ts})
    file(GLOB found ${SOURCE}/${glob})
    list(APPEND sources ${found})
  endforeach()
  list(SORT sources)
  list(APPEND scanned ${sources})
  set(target ${SOURCE}/translations/${ts})
  if(DEFINED CHECK)
    file(MAKE_DIRECTORY ${WORK})
    file(COPY_FILE ${target} ${WORK}/${ts})
    set(target ${WORK}/${ts})
    list(APPEND checked ${target})
  endif()
  # The include path lets lupdate find the classes a source includes, so that a tr() context is the
  # class's whole name (rz::ui::TMainForm), as Qt looks it up.
  execute_process(COMMAND ${LUPDATE} -silent -locations none -no-obsolete -source-language de -target-language en
                          -I ${SOURCE} ${sources} -ts ${target}
                  RESULT_VARIABLE failed ERROR_VARIABLE said)
  # A script lupdate cannot parse it passes over with an error and still succeeds: its texts would
  # be missing unseen.
  if(failed OR said MATCHES ": error: ")
    message(FATAL_ERROR "lupdate failed on ${ts}:\n${said}")
  endif()
endforeach()
if(DEFINED CHECK)
  if(NOT DEFINED ONLY)
    foreach(glob IN LISTS rz_translation_scanned_only)
      file(GLOB found ${SOURCE}/${glob})
      list(APPEND scanned ${found})
    endforeach()
  endif()
  execute_process(COMMAND ${CHECK} unmarked ${scanned} RESULT_VARIABLE unmarked)
  execute_process(COMMAND ${CHECK} check ${checked} RESULT_VARIABLE failed)
  if(unmarked)
    message(FATAL_ERROR "German texts not marked for translation (above): mark each where it is made "
                        "(rz::translate, tr(), qsTranslate), or say \"German on purpose\" in a comment on its line")
  endif()
  if(failed)
    message(FATAL_ERROR "Texts without their English form (above): run the target translations_update, "
                        "then give each its English form in translations/")
  endif()
endif()
