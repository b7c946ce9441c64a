export default function AboutView() {
  return <div />
}
