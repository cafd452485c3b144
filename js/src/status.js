// The C API's statuses (qrb_status in include/qrb/qrb.h) by name: the one list the
// package, the viewer's page and its worker use.

const Status = Object.freeze({
  OK: 0,
  TRUNCATED: 1,
  INVALID_DATA: 2,
  NO_MEMORY: 3,
  HEADER_INCOMPLETE: 4,
  NOT_QRB: 5,
  BAD_ARGUMENT: 6,
  BUFFER_TOO_SMALL: 7,
  BAD_SIZE: 8,
  BAD_OPTIONS: 9,
  UNEXPRESSIBLE: 10,
  INTERNAL_ERROR: 11,
});

const statusNames = Object.freeze(Object.fromEntries(Object.entries(Status).map(([name, code]) => [code, name])));

// 'TRUNCATED' for 1; 'UNKNOWN' for a code the list lacks.
function statusName(status) {
  return statusNames[status] ?? 'UNKNOWN';
}

export { Status, statusName };
