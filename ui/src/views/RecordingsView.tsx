export default function RecordingsView() {
  return <div />
}
