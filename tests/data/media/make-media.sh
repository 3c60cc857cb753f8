#!/bin/sh
# Remakes the media fixtures of the viewer tests (gst-launch-1.0 comes with
# gstreamer1.0-tools): one second of tone as Ogg Vorbis and as MP3, and one
# second of 96 x 72 colour bars as WebM VP8.
set -eu
cd "$(dirname "$0")"
gst-launch-1.0 -q audiotestsrc num-buffers=22 samplesperbuffer=1024 freq=440 \
  ! audio/x-raw,rate=22050,channels=1 ! audioconvert ! vorbisenc quality=0 ! oggmux ! filesink location=tone.ogg
gst-launch-1.0 -q audiotestsrc num-buffers=22 samplesperbuffer=1024 freq=660 \
  ! audio/x-raw,rate=22050,channels=1 ! audioconvert ! lamemp3enc target=bitrate bitrate=32 ! id3v2mux \
  ! filesink location=tone.mp3
gst-launch-1.0 -q videotestsrc num-buffers=10 pattern=smpte ! video/x-raw,width=96,height=72,framerate=10/1 \
  ! vp8enc deadline=1 target-bitrate=32000 ! webmmux ! filesink location=clip.webm
