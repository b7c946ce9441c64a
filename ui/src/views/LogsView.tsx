export default function LogsView() {
  return <div />
}
