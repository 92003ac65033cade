# cmake -DSCDOC=scdoc -DIN=page.scd -DOUT=page -DEPOCH=seconds -P scdoc.cmake
# scdoc reads standard input and writes standard output; this runs it from file to file
# and leaves no half-written page behind when it fails. The page is dated EPOCH (the
# release date) rather than the day of the build.
#
# scdoc puts its .nh before .TH, and groff's man macros hyphenate the page anyway,
# breaking paths such as /usr/local/share in two. A second .nh after .TH keeps words
# and paths whole.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
execute_process(COMMAND ${SCDOC}
    INPUT_FILE ${IN}
    OUTPUT_VARIABLE roff
    ERROR_VARIABLE error
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${OUT})
    message(FATAL_ERROR "scdoc failed on ${IN}: ${error}")
endif()
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
file(WRITE ${OUT} "${roff}")
