# Sanitizer build: -DTESVAR_SANITIZE=address,undefined
set(TESVAR_SANITIZE "" CACHE STRING "Comma-separated list of sanitizers to build with")
if(TESVAR_SANITIZE)
    add_compile_options(-fsanitize=${TESVAR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TESVAR_SANITIZE})
endif()
