# Checks the form of the packed skin archive with 7-Zip's own listing.
# Inputs: SEVENZIP (7zz), ARCHIVE (skin.7z), FILES (number of files packed).
execute_process(COMMAND ${SEVENZIP} l -slt ${ARCHIVE} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "7zz cannot list ${ARCHIVE}")
endif()

set(failures "")
macro(expect what regex)
  if(NOT listing MATCHES "${regex}")
    string(APPEND failures "\n  ${what}")
  endif()
endmacro()
expect("7z format" "\nType = 7z\n")
expect("solid" "\nSolid = \\+\n")
expect("one block" "\nBlocks = 1\n")
expect("LZMA2 with a 1536 KiB dictionary" "\nMethod = LZMA2:1536k\n")
foreach(member mainWnd.xml exitTipWnd.xml InstalledPathTipWnd.xml MessageBox1Wnd.xml language.json
               MessageBox2Wnd.xml NetworkTipWnd.xml res/mainWnd/bg1.png res/mainWnd/cb1.png
               res/mainWnd/progressAnimate/001.png res/MessageBoxWnd/okBtn4.png
               res/TipWnd/logo1.png res/common/closebtn1.png
               # the 2x twins, beside their 1x files
               res/mainWnd/bg1@2x.png res/mainWnd/progressAnimate/001@2x.png
               res/MessageBoxWnd/okBtn4@2x.png res/common/closebtn1@2x.png)
  expect("member ${member}" "\nPath = ${member}\n")
endforeach()
if(listing MATCHES "\nPath = res/mainWnd/progressAnimate/000(@2x)?\\.png\n")
  string(APPEND failures "\n  the running animation has no frame 000")
endif()

string(REGEX MATCHALL "\nAttributes = D" folders "${listing}")
string(REGEX MATCHALL "\nBlock = 0\n" files "${listing}")
list(LENGTH files file_count)
list(LENGTH folders folder_count)
if(NOT file_count EQUAL FILES)
  string(APPEND failures "\n  ${file_count} files packed, expected ${FILES}")
endif()
if(NOT folder_count EQUAL 8)
  string(APPEND failures "\n  ${folder_count} folders packed, expected 8")
endif()
if(failures)
  message(FATAL_ERROR "skin archive ${ARCHIVE}:${failures}")
endif()
message(STATUS "skin archive: ${file_count} files in ${folder_count} folders, solid LZMA2:1536k")
