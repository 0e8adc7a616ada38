# Run by cpack once it has installed the files into its staging folder:
# packs them with zip.py beside this file, in place of cpack's own ZIP, which
# stores the members in the order the file system lists them, with the
# builder's user and group and a local time.
set(archive ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
execute_process(
    COMMAND ${CPACK_ZIP_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/zip.py ${CPACK_TEMPORARY_DIRECTORY} ${archive}
    COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${archive})
