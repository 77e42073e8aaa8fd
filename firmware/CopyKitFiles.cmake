# cmake -DSOURCE=<firmware folder> -DDESTINATION=<program folder> -P CopyKitFiles.cmake
file(MAKE_DIRECTORY ${DESTINATION})
foreach(name KIT7316.ALD HELPFILE.HTM)
    if(EXISTS ${SOURCE}/${name})
        file(COPY_FILE ${SOURCE}/${name} ${DESTINATION}/${name} ONLY_IF_DIFFERENT)
    endif()
endforeach()
