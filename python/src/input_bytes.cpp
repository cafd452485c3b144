#include "input_bytes.hpp"

namespace qrb::python {

InputBytes::InputBytes(const pybind11::object& source)
{
    if (PyObject_GetBuffer(source.ptr(), &view_, PyBUF_SIMPLE) != 0) {
        PyErr_Clear();
        throw pybind11::type_error("expected bytes or another contiguous buffer, got " +
                                   std::string(Py_TYPE(source.ptr())->tp_name));
    }
}

InputBytes::~InputBytes() { PyBuffer_Release(&view_); }

} // namespace qrb::python
