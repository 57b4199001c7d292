# The Windows program: the same shell and estimator as on the host, its
# resource script compiled by windres into a COFF object linked into the
# image (where desktop Windows' own resource calls find it), the runtime
# linked statically, and the image signed with Authenticode:
#   build-windows/unsigned/pellworth.exe   as linked, with debug information
#   build-windows/pellworth.exe.debug      that debug information alone, kept
#                                          beside the build (gdb finds it by
#                                          the image's .gnu_debuglink)
#   build-windows/stripped/pellworth.exe   stripped (a sixth of the size)
#   build-windows/pellworth.exe            that, signed (target pellworth):
#                                          the image the tests run and the
#                                          zip and the installer ship
#
# Signing settings (cache variables):
#   PELLWORTH_SIGN_CERT, PELLWORTH_SIGN_KEY  a code-signing certificate and
#     its private key (PEM or DER). Left empty, the build makes a self-signed
#     development certificate in build-windows/signing/ once.
#   PELLWORTH_SIGN_PASSWORD_ENV  the name of the environment variable that
#     holds the key's password at build time (none if unset or empty). The
#     password reaches osslsigncode through a pipe, never a command line.

set(PELLWORTH_SIGN_CERT "" CACHE FILEPATH "Code-signing certificate for pellworth.exe (empty: a development one)")
set(PELLWORTH_SIGN_KEY "" CACHE FILEPATH "Private key of PELLWORTH_SIGN_CERT")
set(PELLWORTH_SIGN_PASSWORD_ENV "PELLWORTH_SIGN_PASSWORD" CACHE STRING
    "Environment variable holding the password of PELLWORTH_SIGN_KEY")

find_program(PELLWORTH_OSSLSIGNCODE osslsigncode DOC "Authenticode signing tool")
find_program(PELLWORTH_OPENSSL openssl DOC "OpenSSL command line")
find_program(PELLWORTH_BASH bash DOC "Runs the signing script")
if(NOT PELLWORTH_OSSLSIGNCODE OR NOT PELLWORTH_OPENSSL OR NOT PELLWORTH_BASH)
  message(FATAL_ERROR "Signing pellworth.exe needs osslsigncode, openssl and bash: "
                      "apt-get install osslsigncode openssl")
endif()


# The resources, as the host build compiles them, but as an object file.
pellworth_resource_object(pellworth_rc_object ${PROJECT_SOURCE_DIR}/shell/pellworth.rc
  INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/shell
  DEPENDS ${PROJECT_SOURCE_DIR}/shell/resource.h)

# The Windows program's own resources: its version and its application
# manifest (resources/program.rc).
set(program_resources ${CMAKE_CURRENT_SOURCE_DIR}/resources)
set(pellworth_version_minor ${PROJECT_VERSION_MINOR})
set(pellworth_version_patch 0)
if(PROJECT_VERSION_PATCH)
  set(pellworth_version_patch ${PROJECT_VERSION_PATCH})
endif()
if(NOT pellworth_version_minor)
  set(pellworth_version_minor 0)
endif()
configure_file(${program_resources}/program_file_version.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/program_file_version.h @ONLY)
pellworth_resource_object(program_rc_object ${program_resources}/program.rc
  INCLUDE_DIRS ${program_resources} ${CMAKE_CURRENT_BINARY_DIR}/generated
  DEPENDS ${program_resources}/pellworth.exe.manifest ${CMAKE_CURRENT_BINARY_DIR}/generated/program_file_version.h)

add_executable(pellworth_unsigned WIN32 ${pellworth_rc_object} ${program_rc_object})
target_link_libraries(pellworth_unsigned PRIVATE pellworth_shell)
set_target_properties(pellworth_unsigned PROPERTIES
  OUTPUT_NAME pellworth
  LINKER_LANGUAGE CXX
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/unsigned)
# The entry is the device's UTF-16 WinMain, which lives in the shell's
# library: it is named up front so the linker takes it from there (on 32-bit
# Windows by its stdcall symbol, with the bytes of its arguments).
set(pellworth_entry wWinMain)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(pellworth_entry _wWinMain@16)
endif()
target_link_options(pellworth_unsigned PRIVATE -municode -static -Wl,--undefined=${pellworth_entry})

# The certificate: the one given, or a development one made here.
set(pellworth_signing_dir ${PROJECT_BINARY_DIR}/signing)
if(PELLWORTH_SIGN_CERT OR PELLWORTH_SIGN_KEY)
  if(NOT EXISTS "${PELLWORTH_SIGN_CERT}" OR NOT EXISTS "${PELLWORTH_SIGN_KEY}")
    message(FATAL_ERROR "PELLWORTH_SIGN_CERT and PELLWORTH_SIGN_KEY must both name existing files "
                        "(now '${PELLWORTH_SIGN_CERT}' and '${PELLWORTH_SIGN_KEY}')")
  endif()
  set(pellworth_sign_cert ${PELLWORTH_SIGN_CERT})
  set(pellworth_sign_key ${PELLWORTH_SIGN_KEY})
  set(pellworth_sign_password_env ${PELLWORTH_SIGN_PASSWORD_ENV})
else()
  set(pellworth_sign_cert ${pellworth_signing_dir}/development-cert.pem)
  set(pellworth_sign_key ${pellworth_signing_dir}/development-key.pem)
  set(pellworth_sign_password_env "")
  add_custom_command(
    OUTPUT ${pellworth_sign_cert} ${pellworth_sign_key}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pellworth_signing_dir}
    COMMAND ${PELLWORTH_OPENSSL} genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:3072
      -out ${pellworth_sign_key}
    COMMAND ${PELLWORTH_OPENSSL} req -x509 -key ${pellworth_sign_key} -sha256 -days 825
      -subj "/CN=Pellworth development code signing"
      -addext "keyUsage=critical,digitalSignature"
      -addext "extendedKeyUsage=codeSigning"
      -out ${pellworth_sign_cert}
    COMMENT "Making a self-signed development code-signing certificate"
    VERBATIM)
endif()

# The same certificate signs the installer (packaging/), so the signing
# command is kept where any folder of the build can use it:
#   pellworth_add_signing_command(IN OUT DEPENDS... ) signs IN into OUT.
set_property(GLOBAL PROPERTY pellworth_signing
             "${pellworth_sign_cert};${pellworth_sign_key};${pellworth_sign_password_env}")
function(pellworth_add_signing_command in out)
  get_property(signing GLOBAL PROPERTY pellworth_signing)
  list(GET signing 0 cert)
  list(GET signing 1 key)
  list(LENGTH signing count)
  set(password_env "")
  if(count GREATER 2)
    list(GET signing 2 password_env)
  endif()
  get_filename_component(name ${out} NAME)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${PELLWORTH_BASH} ${PROJECT_SOURCE_DIR}/scripts/sign-windows
      --osslsigncode ${PELLWORTH_OSSLSIGNCODE}
      --cert ${cert} --key ${key}
      --password-env "${password_env}"
      --in ${in} --out ${out}
    DEPENDS ${in} ${ARGN} ${cert} ${key} ${PROJECT_SOURCE_DIR}/scripts/sign-windows
    COMMENT "Signing ${name}"
    VERBATIM)
endfunction()

# Stripped as a distribution strips a program, its debug information kept
# apart rather than shipped.
set(pellworth_debug ${PROJECT_BINARY_DIR}/pellworth.exe.debug)
set(pellworth_stripped ${PROJECT_BINARY_DIR}/stripped/pellworth.exe)
add_custom_command(
  OUTPUT ${pellworth_stripped} ${pellworth_debug}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/stripped
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:pellworth_unsigned> ${pellworth_debug}
  COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${pellworth_debug}
    $<TARGET_FILE:pellworth_unsigned> ${pellworth_stripped}
  DEPENDS pellworth_unsigned
  COMMENT "Stripping pellworth.exe, its debug information into pellworth.exe.debug"
  VERBATIM)

set(pellworth_signed ${PROJECT_BINARY_DIR}/pellworth.exe)
pellworth_add_signing_command(${pellworth_stripped} ${pellworth_signed})
add_custom_target(pellworth ALL DEPENDS ${pellworth_signed})
