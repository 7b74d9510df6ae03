/*
 * Builds the Script-Fu text that turns a GIMP process into a worker. gimp_scheme joins the shared
 * loop, the option values and the decode and encode definitions for one GIMP version;
 * worker_loop_call starts the loop, so its text must come after those definitions. From then on
 * each job_form sent down the job pipe is read, evaluated and answered with a line on the result
 * pipe. Options are written into the script as constants, so a worker keeps them for its whole
 * life.
 */
#include "convert/gimp/gimp_scheme.h"

#include <cstdint>
#include <cstdio>

#include "gimp_launch/scheme_string.h"

namespace rawyuv::convert {

namespace {

// run-job relies on the error hook storing the message before it throws, since the handler in
// catch is handed no text. "done" is said only after the thunk has returned, hence after the
// export. say opens and closes the pipe for each message, which flushes it, and one-line turns
// control characters into blanks so that an error text of several lines stays one answer. These
// raw literals end at the first closing parenthesis followed by a double quote, so the Scheme in
// them must not hold that pair.
const char COMMON[] = R"((define last-error "")
(define (*error-hook* . args)
  (set! last-error (if (and (pair? args) (string? (car args))) (car args) "unknown error"))
  (apply throw args))
(define (one-line text)
  (list->string (map (lambda (c) (if (char<? c #\space) #\space c)) (string->list text))))
(define result-pipe "")
(define (say . parts)
  (let ((port (open-output-file result-pipe)))
    (display (one-line (apply string-append parts)) port)
    (newline port)
    (close-output-port port)))
(define (run-job job thunk)
  (set! last-error "")
  (catch (begin (say "failed " job " " last-error) (delete-images))
    (begin (thunk) (say "done " job))))
(define (worker-loop jobs results)
  (set! result-pipe results)
  (let ((port (open-input-file jobs)))
    (say "ready")
    (let loop ((form (read port)))
      (if (not (eof-object? form))
          (begin (eval form) (loop (read port)))))))
)";

// The 28-byte record the 2.10 load procedure keeps: seven little-endian int32.
std::string record_bytes(const Options &o) {
  const int32_t values[] = {1, o.processors > 0 ? o.processors : 1, 0, 0, 1, 1,
                            static_cast<int32_t>(o.order)};
  std::string bytes;
  // Lowest byte first, each with a blank before it: 300 would give " 44 1 0 0". The substr below
  // drops the very first blank. Seven values of four bytes make the 28 that gimp2_scheme states to
  // GIMP, so the two must change together.
  for (int32_t v : values)
    for (int shift = 0; shift < 32; shift += 8) bytes += " " + std::to_string((v >> shift) & 255);
  return bytes.substr(1);
}

std::string gimp2_scheme(const Options &o) {
  const int raw_type = static_cast<int>(o.order);
  const int processors = o.processors > 0 ? o.processors : 1;
  // Each variant has to be a single expression, because decode splices it into (car ...). begin
  // yields the value of its last form, so the variant that sets the record first fits as well.
  std::string load;
  if (has_size(o.geometry)) {
    // Exactly the geometry given, whatever the size says.
    load = "(file-raw-yuv-422-load-raw RUN-NONINTERACTIVE in in " + std::to_string(o.geometry.width) + " " +
           std::to_string(o.geometry.height) + " " + std::to_string(o.geometry.across) + " " +
           std::to_string(o.geometry.down) + " " + std::to_string(raw_type) + " " + std::to_string(processors) + ")";
  } else if (o.order_or_processors_given) {
    // The guessed geometry with the byte order and processors given, as the
    // record a load with the last values takes them from; set anew for each
    // file, since a load keeps the geometry it settled.
    load = "(begin (gimp-procedural-db-set-data \"file-raw-yuv-422-load\" 28 #(" + record_bytes(o) +
           "))\n                 (file-raw-yuv-422-load RUN-WITH-LAST-VALS in in))";
  } else {
    load = "(file-raw-yuv-422-load RUN-NONINTERACTIVE in in)";
  }
  // The parenthesis before a closing quote ends the C++ literal and is not part of the script:
  // with a size given, the binding reads (image (car (file-raw-yuv-422-load-raw ...))). With
  // png-level or jpeg-quality #f, that kind falls through to gimp-file-save. gimp-image-list
  // returns a count before its vector, hence cadr. encode ignores kind and takes it only because
  // job_form passes it for both directions.
  return R"((define (delete-images) (for-each gimp-image-delete (vector->list (cadr (gimp-image-list)))))
(define (export image drawable out kind)
  (cond ((eq? kind 'ppm)  ; by extension GIMP would pick the ASCII form
         (file-pnm-save RUN-NONINTERACTIVE image drawable out out 1))
        ((and (eq? kind 'png) png-level)
         (let ((d (file-png-get-defaults)))  ; GIMP's choices but the level
           (file-png-save2 RUN-NONINTERACTIVE image drawable out out (list-ref d 0) png-level
                           (list-ref d 2) (list-ref d 3) (list-ref d 4) (list-ref d 5)
                           (list-ref d 6) (list-ref d 7) (list-ref d 8))))
        ((and (eq? kind 'jpeg) jpeg-quality)
         ;; GIMP 2.10's defaults but the quality: no smoothing, optimized,
         ;; progressive, its comment, 4:4:4, baseline, no restarts, integer DCT.
         (file-jpeg-save RUN-NONINTERACTIVE image drawable out out jpeg-quality 0 1 1
                         "Created with GIMP" 2 1 0 0))
        (else (gimp-file-save RUN-NONINTERACTIVE image drawable out out))))
(define (decode job in out kind)
  (run-job job (lambda ()
    (let* ((image (car )" + load + R"())
           (drawable (car (gimp-image-get-active-drawable image))))
      (export image drawable out kind)
      (gimp-image-delete image)))))
(define (encode job in out kind)
  (run-job job (lambda ()
    ;; As the plug-in's export takes a picture GIMP opened: 8-bit RGB, its
    ;; alpha left to the plug-in (which drops it), one layer.
    (let ((image (car (gimp-file-load RUN-NONINTERACTIVE in in))))
      (if (not (= (car (gimp-image-base-type image)) RGB)) (gimp-image-convert-rgb image))
      (if (not (= (car (gimp-image-get-precision image)) PRECISION-U8-GAMMA))
          (gimp-image-convert-precision image PRECISION-U8-GAMMA))
      (if (> (car (gimp-image-get-layers image)) 1)
          (gimp-image-merge-visible-layers image CLIP-TO-IMAGE))
      (file-raw-yuv-422-save RUN-NONINTERACTIVE image (car (gimp-image-get-active-drawable image)) out out
                             )" + std::to_string(raw_type) + " " + std::to_string(o.geometry.across) + " " +
         std::to_string(o.geometry.down) + R"()
      (gimp-image-delete image)))))
)";
}

std::string gimp3_scheme(const Options &o) {
  const int raw_type = static_cast<int>(o.order);
  const int processors = o.processors > 0 ? o.processors : 1;
  std::string geometry;
  // The four arguments go in together or not at all: 1920 by 1080, across 1, down 2 gives "#:width
  // 1920 #:height 1080 #:subimages-x 1 #:subimages-y 2".
  if (has_size(o.geometry))
    geometry = "#:width " + std::to_string(o.geometry.width) + " #:height " + std::to_string(o.geometry.height) +
               " #:subimages-x " + std::to_string(o.geometry.across) + " #:subimages-y " +
               std::to_string(o.geometry.down);
  // Arguments are named here, so byte order and processors can go with a guessed geometry without
  // the stored record used for 2.10. gimp-get-images returns just the vector, hence car. decode
  // and encode keep the parameters they have for 2.10, so job_form need not know the host.
  return R"((define (delete-images) (for-each gimp-image-delete (vector->list (car (gimp-get-images)))))
(define (export image out kind)
  (cond ((and (eq? kind 'png) png-level)
         (file-png-export #:run-mode RUN-NONINTERACTIVE #:image image #:file out
                          #:compression png-level))
        ((and (eq? kind 'jpeg) jpeg-quality)
         (file-jpeg-export #:run-mode RUN-NONINTERACTIVE #:image image #:file out
                           #:quality jpeg-quality))
        (else (gimp-file-save RUN-NONINTERACTIVE image out -1))))
(define (decode job in out kind)
  (run-job job (lambda ()
    ;; Width and height 0 (left out): guessed from the size.
    (let ((image (car (file-raw-yuv-422-load #:run-mode RUN-NONINTERACTIVE #:file in
                        )" + geometry + " #:raw-type " + std::to_string(raw_type) + " #:num-processors " +
         std::to_string(processors) + R"())))
      (export image out kind)
      (gimp-image-delete image)))))
(define (encode job in out kind)
  (run-job job (lambda ()
    ;; GIMP hands the plug-in a flattened RGB copy of what is visible.
    (let ((image (car (gimp-file-load RUN-NONINTERACTIVE in))))
      (file-raw-yuv-422-export #:run-mode RUN-NONINTERACTIVE #:image image #:file out
                               #:raw-type )" + std::to_string(raw_type) + " #:subimages-x " +
         std::to_string(o.geometry.across) + " #:subimages-y " + std::to_string(o.geometry.down) + R"()
      (gimp-image-delete image)))))
)";
}

}  // namespace

std::string gimp_scheme(const Options &o, int host) {
  std::string script = COMMON;
  // Zero counts as given. In Scheme only #f is false, so level 0 still takes the png branch of
  // export.
  script += "(define png-level " + (o.png_compression >= 0 ? std::to_string(o.png_compression) : "#f") + ")\n";
  // The percentage becomes the fraction GIMP's JPEG procedures take: 90 is written as (/ 90
  // 100.0), which is 0.9.
  if (o.jpeg_quality >= 0) script += "(define jpeg-quality (/ " + std::to_string(o.jpeg_quality) + " 100.0))\n";
  else script += "(define jpeg-quality #f)\n";
  script += host == 3 ? gimp3_scheme(o) : gimp2_scheme(o);
  return script;
}

std::string worker_loop_call(const std::string &job_pipe, const std::string &result_pipe) {
  // This call returns in GIMP only once the job pipe reaches its end. worker-loop says "ready"
  // after opening that pipe, so the answer also shows that the definitions before it were loaded.
  return "(worker-loop " + scheme_string(job_pipe) + " " + scheme_string(result_pipe) + ")\n";
}

std::string job_form(const Options &options, size_t job, const std::string &input, const std::string &output,
                     const std::string &kind) {
  // Decoding a.yuv to a.png as job 7 gives (decode "7" "a.yuv" "a.png" (quote png)). The number is
  // a string because say joins it with string-append. kind goes in bare and quoted, as export
  // compares symbols with eq?; without the quote, eval would look it up as a variable.
  return std::string("(") + (options.encode ? "encode" : "decode") + " \"" + std::to_string(job) + "\" " +
         scheme_string(input) + " " + scheme_string(output) + " (quote " + kind + "))\n";
}

}  // namespace rawyuv::convert
