# The LiveKit signalling messages (src/platform/media_room/livekit/livekit_signal.proto), generated
# by Debian's protoc (protobuf-compiler) for the lite runtime (libprotobuf-dev). Call in the
# folder whose target compiles ${CORVESSA_LIVEKIT_GENERATED}/livekit_signal.pb.cc.
function(corvessa_generate_livekit_proto)
  find_package(Protobuf 3.21 REQUIRED)
  set(proto_dir ${CMAKE_SOURCE_DIR}/src/platform/media_room/livekit)
  set(out ${CMAKE_BINARY_DIR}/generated/livekit)
  add_custom_command(OUTPUT ${out}/livekit_signal.pb.cc ${out}/livekit_signal.pb.h
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND protobuf::protoc --cpp_out=${out} -I ${proto_dir} ${proto_dir}/livekit_signal.proto
    DEPENDS ${proto_dir}/livekit_signal.proto protobuf::protoc
    COMMENT "Generating the LiveKit signalling messages")
  set(CORVESSA_LIVEKIT_GENERATED ${out} PARENT_SCOPE)
endfunction()
